// Which session's page a request comes from: the page writes its session's stamp into every link
// as the query parameter "s" ("/dl/3?s=k7m2p9qx"). Reads the head record only. Server thread only.
#pragma once
#include "server/request_head.h"

enum StampVerdict {
  STAMP_NONE,           // the target carries no stamp: a typed address, a tool
  STAMP_THIS_SESSION,   // it carries `session_stamp`
  STAMP_OTHER_SESSION,  // it carries another (or this session has none): a page of an ended session
};

// The value of the first parameter `name` of the head's query (after '?', up to a '#'), as it
// arrived; `at` null when there is none.
Span query_parameter(const RequestHead* head, const char* name);
// The verdict on the first "s" parameter of the head's query (after '?', up to a '#').
StampVerdict check_page_stamp(const RequestHead* head, const char* session_stamp);
