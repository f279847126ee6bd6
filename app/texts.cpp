#include "app/texts.h"

#include <stdlib.h>
#include <string.h>

// Source and execution character sets are UTF-8, so these literals hold UTF-8 bytes.
const UiText TEXT_ES = {
    "SERVIDOR LISTO",              // ready_title
    "TERMINAR SESIÓN",             // end_session
    "Apoya este proyecto",         // donate
    "Descargar",                   // download
    "SESIÓN TERMINADA",            // session_ended
    "ARRASTRA LOS ARCHIVOS AQUÍ",  // drop_hint
    "AÑADIR ARCHIVOS",             // add_files
    "GENERAR QR",                  // generate_qr
    "%d archivos listos",          // files_ready
    "Enviando %s",                 // sending_file
    "Enviando %d descargas",       // sending_downloads
    "%d descarga completada",      // download_complete
    "%d descargas completadas",    // downloads_complete
    "%d %%",                       // percent
    ",",                           // decimal_mark
};

const UiText TEXT_EN = {
    "SERVER READY",           // ready_title
    "END SESSION",            // end_session
    "Support this project",   // donate
    "Download",               // download
    "SESSION TERMINATED",     // session_ended
    "DRAG YOUR FILES HERE",   // drop_hint
    "ADD FILES",              // add_files
    "GENERATE QR",            // generate_qr
    "%d files ready",         // files_ready
    "Sending %s",             // sending_file
    "Sending %d downloads",   // sending_downloads
    "%d download complete",   // download_complete
    "%d downloads complete",  // downloads_complete
    "%d%%",                   // percent
    ".",                      // decimal_mark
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
