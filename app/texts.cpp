#include "app/texts.h"

#include <stdlib.h>
#include <string.h>

const UiText TEXT_ES = {
    "SERVIDOR LISTO",     "TERMINAR SESI\xC3\x93N",          "Apoya este proyecto", "Descargar",
    "SESI\xC3\x93N TERMINADA", "ARRASTRA LOS ARCHIVOS AQU\xC3\x8D", "A\xC3\x91" "ADIR ARCHIVOS",
    "GENERAR QR",         "%d archivos listos",
};

const UiText TEXT_EN = {
    "SERVER READY",       "END SESSION",          "Support this project", "Download",
    "SESSION TERMINATED", "DRAG YOUR FILES HERE", "ADD FILES",
    "GENERATE QR",        "%d files ready",
};

const UiText* web_text(const char* request) {
  if (!request) return &TEXT_ES;
  if (strstr(request, "Accept-Language: en") || strstr(request, "lang=en")) return &TEXT_EN;
  return &TEXT_ES;
}

const UiText* desktop_text() {
  const char* lang = getenv("LANG");
  if (lang && strncmp(lang, "en", 2) == 0) return &TEXT_EN;
  return &TEXT_ES;
}
