// Fixtures shared by the tests: temporary files and a loopback HTTP client.
#pragma once
#include <stdint.h>

#include <string>

#include "platform/net.h"
#include "tests/unit/test_net.h"

// A fresh folder for one test; removed again by remove_temp_folder.
std::string make_temp_folder(const char* tag);
void remove_temp_folder(const std::string& folder);
// Writes `content` to folder/name (name is UTF-8) and returns the full UTF-8 path.
std::string write_file(const std::string& folder, const std::string& name, const std::string& content);
// Deterministic bytes for a file of n bytes.
std::string pattern_bytes(size_t n);

// Sends `request` to 127.0.0.1:port and reads until the server closes. "<no connection>" on failure.
std::string http_exchange(int port, const std::string& request);
// The body after the blank line of an answer.
std::string body_of(const std::string& answer);
// Sets or clears (value null) an environment variable.
void set_env(const char* name, const char* value);
