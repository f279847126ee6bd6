/*
 * Holds every text a person reads in two constant tables, Spanish and English, and picks one of
 * them for the desktop. A caller gets a pointer to a whole table and reads its members, so the
 * language is decided once and the rest of its code stays the same for both. desktop_text gathers
 * what the system says of the language and window_text makes the choice from those two strings
 * alone. The tables are filled by position, so a new text needs its line at the same place in both
 * and in UiText; the name after each line is a comment that the compiler does not check.
 */
#include "core/texts.h"

#include <stdlib.h>
#include <string.h>

#include "platform/display_language.h"

// Source and execution character sets are UTF-8, so these literals hold UTF-8 bytes.
const UiText TEXT_ES = {
    "SERVIDOR LISTO",                                               // ready_title
    "TERMINAR SESIÓN",                                              // end_session
    "Apoya este proyecto",                                          // donate
    "Descargar",                                                    // download
    "SESIÓN TERMINADA",                                             // session_ended
    "ARRASTRA LOS ARCHIVOS AQUÍ",                                   // drop_hint
    "AÑADIR ARCHIVOS",                                              // add_files
    "GENERAR QR",                                                   // generate_qr
    "%d archivos listos",                                           // files_ready
    "Enviando %s",                                                  // sending_file
    "Enviando %d descargas",                                        // sending_downloads
    "%d descarga completada",                                       // download_complete
    "%d descargas completadas",                                     // downloads_complete
    "%d %%",                                                        // percent
    ",",                                                            // decimal_mark
    "RECIBIR ARCHIVOS",                                             // receive_files
    "Recibir archivos del teléfono",                                // receive_from_phone
    "ABRIR CARPETA",                                                // open_folder
    "Recibiendo %s",                                                // receiving_file
    "Recibiendo %d archivos",                                       // receiving_files
    "%d archivo recibido",                                          // file_received
    "%d archivos recibidos",                                        // files_received
    "Enviar archivos al PC",                                        // upload_title
    "Elegir archivos",                                              // upload_choose
    "Enviar",                                                       // upload_send
    "Enviado",                                                      // upload_sent
    "Enviado como %s",                                              // upload_sent_as
    "La recepción está desactivada en el PC",                       // upload_off
    "No hay espacio suficiente en el PC",                           // upload_no_space
    "El disco del PC está lleno",                                   // upload_disk_full
    "Este nombre de archivo no se puede usar",                      // upload_bad_name
    "Se perdió la conexión",                                        // upload_lost
    "No se pudo enviar",                                            // upload_failed
    "Para enviar archivos al PC, vuelve a escanear el código QR.",  // upload_scan_again
    "Archivos que no caben en la página: %d",                       // files_not_listed
    "Añadidos: %d de %s",                                           // list_added_from
    "Añadidos: %d",                                                 // list_added
    ", fuera: %d (la lista admite %d)",                             // list_left_out
    "es",                                                           // page_language
    "No hay archivos para descargar y la "
    "recepción está desactivada en el PC",  // page_nothing

    // The serving screen's address line and the lines under it; the idle screen's port line.
    "Teléfono conectado: %s",                                                // phone_connected
    "Sin red: conecta este PC a la Wi-Fi del teléfono",                      // no_network
    "Ningún puerto libre del %d al %d",                                      // no_free_port
    "¿Misma Wi-Fi que el teléfono y no la de invitados? Escribe %s",         // network_hint
    "El Firewall de Windows bloquea FerryLink en esta red %s",               // firewall_blocks
    "El Firewall de Windows bloquea toda conexión entrante en esta red %s",  // firewall_blocks_all
    "PERMITIR",                                                              // allow
    "pública",                                                               // network_public
    "privada",                                                               // network_private
    "de dominio",                                                            // network_domain
    "En el menú Enviar a del Explorador",                                    // send_to_menu
    "No se pudo cambiar el menú Enviar a",                                   // send_to_failed
    "Imagen",                                                                // kind_picture
    "Vídeo",                                                                 // kind_video
    "Música",                                                                // kind_music
    "Documento",                                                             // kind_document
    "Archivo comprimido",                                                    // kind_archive
    "Archivo",                                                               // kind_other
    "Chrome puede decir que un archivo no se puede descargar de forma segura: elige Conservar. "
    "Viene directamente de este PC.",                        // chrome_keep
    "Descargar todo (%d archivos)",                          // archive_button
    "%d archivos de FerryLink.zip",                          // archive_name
    "Enviando todos los %d archivos",                        // sending_archive
    "Elegir",                                                // pick_choose
    "Descargar 1 archivo · %s",                              // pick_one
    "Descargar %d archivos · %s",                            // pick_many
    "Textos del PC",                                         // text_from_pc
    "COPIAR",                                                // text_copy
    "Copiado",                                               // text_copied
    "Texto seleccionado: cópialo con el menú del teléfono",  // text_select_copy
    "Enviar texto al PC",                                    // text_to_pc
    "Texto o enlace",                                        // text_placeholder
    "Demasiado largo: un texto admite hasta 64 KB",          // text_too_long
    "El PC no pudo leer este texto",                         // text_unreadable
    "Texto para el teléfono",                                // text_for_phone
    "ENVIAR",                                                // text_send
    "Del teléfono:",                                         // text_from_phone
    "Los textos del teléfono aparecen aquí",                 // text_none_yet
    "ABRIR",                                                 // text_open
    "Portapapeles ocupado",                                  // text_copy_failed
    "Código QR: %s",                                         // access_qr_code
    "Quitar %s",                                             // access_remove
    "Pulsar",                                                // access_press
    "Marcar",                                                // access_check
    "Desmarcar",                                             // access_uncheck
    "No se abrió el navegador",                              // text_open_failed
    "No se puede recibir: no hay clave",                     // receive_no_key
    "No se puede recibir: falta Descargas",                  // receive_no_folder
    "El servidor no pudo arrancar: reinténtalo",             // server_not_started
    "El servidor no pudo arrancar: termina la sesión",       // server_failed

    // The phone's page and its session.
    "Esta página es de una sesión que ha terminado: escanea el código nuevo",  // page_old_session
    "¿Terminar la sesión para todos los teléfonos?",                           // end_confirm
    "TERMINAR",                                                                // end_confirm_end
    "CANCELAR",                                                                // end_confirm_cancel
    // A private share.
    "Privado: solo teléfonos con el código",                                         // private_share
    "PIN %s",                                                                        // private_pin
    "Muchos códigos erróneos desde la red: código nuevo",                            // private_new_code
    "No se puede hacer privado: no hay clave",                                       // private_no_key
    "Este envío es privado",                                                         // pin_title
    "Escanea el código QR del PC o escribe el PIN que se ve junto a su dirección.",  // pin_ask
    "PIN",                                                                           // pin_label
    "Abrir",                                                                         // pin_open
    "Ese PIN no es correcto.",                                                       // pin_wrong
    "El código ha cambiado: escanéalo de nuevo o escribe el PIN nuevo.",             // pin_changed
    "Muchos códigos erróneos desde la red: espera un momento.",                      // pin_wait
    "El envío ahora es privado: escanea el código del PC o escribe su PIN.",         // page_private
    "Archivos (%d)",                                                                 // list_files_button
    "Código QR",                                                                     // list_qr_button
    "%d añadidos: %s",                                                               // list_added_names
    "Añadido: %s",                                                                   // list_added_one
    "Quitado: %s",                                                                   // list_removed
    "%s, en %s",                                                                     // list_twin_access
    "Terminar cuando se hayan llevado todos los archivos",                           // end_when_taken
    "Termina en %d s",                                                               // ending_in
    "llevado una vez",                                                               // taken_once_access
    "llevado %d veces",                                                              // taken_times_access
};

// Must keep the order of the Spanish table and, line by line, the same placeholders in the same
// order, because the calling code passes the same arguments to both. Only the place in the
// sentence may differ: the network's kind closes the Spanish firewall line ("en esta red pública")
// and stands inside the English one ("on this Public network"). In list_left_out the first number
// is what was left out and the second what the list holds, in both languages. A comma forgotten
// between two lines would join them into one text and move every later one up a place;
// page_nothing uses that joining on purpose.
const UiText TEXT_EN = {
    "SERVER READY",                                      // ready_title
    "END SESSION",                                       // end_session
    "Support this project",                              // donate
    "Download",                                          // download
    "SESSION TERMINATED",                                // session_ended
    "DRAG YOUR FILES HERE",                              // drop_hint
    "ADD FILES",                                         // add_files
    "GENERATE QR",                                       // generate_qr
    "%d files ready",                                    // files_ready
    "Sending %s",                                        // sending_file
    "Sending %d downloads",                              // sending_downloads
    "%d download complete",                              // download_complete
    "%d downloads complete",                             // downloads_complete
    "%d%%",                                              // percent
    ".",                                                 // decimal_mark
    "RECEIVE FILES",                                     // receive_files
    "Receive files from the phone",                      // receive_from_phone
    "OPEN FOLDER",                                       // open_folder
    "Receiving %s",                                      // receiving_file
    "Receiving %d files",                                // receiving_files
    "%d file received",                                  // file_received
    "%d files received",                                 // files_received
    "Send files to the PC",                              // upload_title
    "Choose files",                                      // upload_choose
    "Send",                                              // upload_send
    "Sent",                                              // upload_sent
    "Sent as %s",                                        // upload_sent_as
    "Receiving is turned off on the PC",                 // upload_off
    "Not enough space on the PC",                        // upload_no_space
    "The PC's disk is full",                             // upload_disk_full
    "This file name cannot be used",                     // upload_bad_name
    "The connection was lost",                           // upload_lost
    "Sending failed",                                    // upload_failed
    "To send files to the PC, scan the QR code again.",  // upload_scan_again
    "Files not listed on this page: %d",                 // files_not_listed
    "%d added from %s",                                  // list_added_from
    "%d added",                                          // list_added
    ", %d left out: the list holds %d",                  // list_left_out
    "en",                                                // page_language
    "No files to download, and receiving "
    "is turned off on the PC",  // page_nothing

    // The serving screen's address line and the lines under it; the idle screen's port line.
    "Phone connected: %s",                                                  // phone_connected
    "No network: connect this PC to the phone's Wi-Fi",                     // no_network
    "No free port from %d to %d",                                           // no_free_port
    "Same Wi-Fi as the phone, and not a guest network? Type %s",            // network_hint
    "Windows Firewall blocks FerryLink on this %s network",                 // firewall_blocks
    "Windows Firewall blocks all incoming connections on this %s network",  // firewall_blocks_all
    "ALLOW",                                                                // allow
    "Public",                                                               // network_public
    "Private",                                                              // network_private
    "Domain",                                                               // network_domain
    "In Explorer's Send to menu",                                           // send_to_menu
    "The Send to menu could not be changed",                                // send_to_failed
    "Picture",                                                              // kind_picture
    "Video",                                                                // kind_video
    "Music",                                                                // kind_music
    "Document",                                                             // kind_document
    "Archive",                                                              // kind_archive
    "File",                                                                 // kind_other
    "Chrome may say a file can't be downloaded securely: choose Keep. It comes straight from this PC.",  // chrome_keep
    "Download all (%d files)",                       // archive_button
    "%d files from FerryLink.zip",                   // archive_name
    "Sending all %d files",                          // sending_archive
    "Choose",                                        // pick_choose
    "Download 1 file · %s",                          // pick_one
    "Download %d files · %s",                        // pick_many
    "Texts from the PC",                             // text_from_pc
    "COPY",                                          // text_copy
    "Copied",                                        // text_copied
    "Text selected: copy it from the phone's menu",  // text_select_copy
    "Send text to the PC",                           // text_to_pc
    "Text or link",                                  // text_placeholder
    "Too long: a text holds at most 64 KB",          // text_too_long
    "The PC could not read this text",               // text_unreadable
    "Text for the phone",                            // text_for_phone
    "SEND",                                          // text_send
    "From the phone:",                               // text_from_phone
    "Texts from the phone appear here",              // text_none_yet
    "OPEN",                                          // text_open
    "Clipboard busy",                                // text_copy_failed
    "QR code: %s",                                   // access_qr_code
    "Remove %s",                                     // access_remove
    "Press",                                         // access_press
    "Check",                                         // access_check
    "Uncheck",                                       // access_uncheck
    "The browser did not open",                      // text_open_failed
    "Cannot receive: no key could be made",          // receive_no_key
    "Cannot receive: no Downloads folder",           // receive_no_folder
    "The server could not start: try again",         // server_not_started
    "The server could not start: end the session",   // server_failed

    // The phone's page and its session.
    "This page is from a session that has ended: scan the new code",  // page_old_session
    "End the session for every phone?",                               // end_confirm
    "END",                                                            // end_confirm_end
    "CANCEL",                                                         // end_confirm_cancel
    // A private share.
    "Private: only phones with the code",                                     // private_share
    "PIN %s",                                                                 // private_pin
    "Many wrong codes from the network: new code",                            // private_new_code
    "Cannot make it private: no key could be made",                           // private_no_key
    "This share is private",                                                  // pin_title
    "Scan the QR code on the PC, or type the PIN shown beside its address.",  // pin_ask
    "PIN",                                                                    // pin_label
    "Open",                                                                   // pin_open
    "That PIN is not right.",                                                 // pin_wrong
    "The code has changed: scan it again or type the new PIN.",               // pin_changed
    "Many wrong codes from the network: wait a moment.",                      // pin_wait
    "The share is now private: scan the code on the PC or type its PIN.",     // page_private
    "Files (%d)",                                                             // list_files_button
    "QR code",                                                                // list_qr_button
    "%d added: %s",                                                           // list_added_names
    "Added: %s",                                                              // list_added_one
    "Removed: %s",                                                            // list_removed
    "%s, in %s",                                                              // list_twin_access
    "End when every file has been taken",                                     // end_when_taken
    "Ending in %d s",                                                         // ending_in
    "taken once",                                                             // taken_once_access
    "taken %d times",                                                         // taken_times_access
};

// Picks the table from two language names, either of which may be null. A `lang` that is set and
// not empty decides alone, even when it names a language without a table: "fr_FR" gives Spanish
// although `display_language` says "en-US". With `lang` null or empty, "en-GB" as the display
// language gives English. The strings are only read during the call, and the table returned is
// constant data that lives as long as the program, so the caller frees nothing.
const UiText* window_text(const char* lang, const char* display_language) {
  // Windows never sets LANG: a person's own choice is then the language Windows speaks to them.
  const char* chosen = lang && lang[0] != '\0' ? lang : display_language;
  // The null test must come first, as strncmp may not be given a null pointer. Only the first two
  // bytes count, so "en", "en_US.UTF-8" and "en-GB" all match, and a shorter string such as "e"
  // differs at its NUL and is not read further. The comparison minds case: "EN" does not match.
  // Whatever does not match, including no language at all, gets Spanish, so a third table would
  // need its own test before this fallback.
  return chosen && strncmp(chosen, "en", 2) == 0 ? &TEXT_EN : &TEXT_ES;
}

// Asks the system anew at each call and keeps nothing, so two calls can return different tables if
// the settings change between them. A caller that wants one language throughout should hold on to
// the pointer it got first.
const UiText* desktop_text() {
  // Lives only for this call, which is enough: the pointer returned leads to one of the tables and
  // not into this buffer.
  char language[DISPLAY_LANGUAGE_SIZE];
  // Asked for even when LANG is set, because window_text takes both names and weighs them itself;
  // LANG still goes first there.
  display_language(language, sizeof language);
  // getenv gives null when LANG is not set, which window_text takes as no choice made. Its string
  // belongs to the environment, so it is compared at once and neither kept nor freed.
  return window_text(getenv("LANG"), language);
}
