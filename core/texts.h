// The interface's words in Spanish (the default) and English. Constant; any thread may read them.
#pragma once

struct UiText {
  const char* ready_title;
  const char* end_session;
  const char* donate;
  const char* download;
  const char* session_ended;
  const char* drop_hint;
  const char* add_files;
  const char* generate_qr;
  const char* files_ready;  // printf format with one %d; shown nowhere
  // The serving screen's status line (printf formats, one argument each).
  const char* sending_file;        // %s: the name of the one file being sent
  const char* sending_downloads;   // %d: how many downloads run (two or more)
  const char* download_complete;   // %d: 1
  const char* downloads_complete;  // %d: any other count
  const char* percent;             // %d: 0 to 100
  const char* decimal_mark;        // between the whole and the tenths of a speed
  // Receiving files from the phone: the window's words.
  const char* receive_files;       // the idle screen's button that starts a receiving session
  const char* receive_from_phone;  // the serving screen's check box
  const char* open_folder;         // opens the folder the files arrived in
  const char* receiving_file;      // %s: the name of the one file arriving
  const char* receiving_files;     // %d: how many files arrive at once (two or more)
  const char* file_received;       // %d: 1
  const char* files_received;      // %d: any other count
  // The phone page's upload section (HTML-escaped where they go into the page).
  const char* upload_title;
  const char* upload_choose;  // the file picker's button
  const char* upload_send;
  const char* upload_sent;
  const char* upload_sent_as;     // %s: the name the PC stored the file under, when it differs
  const char* upload_off;         // 403: receiving is off on the PC
  const char* upload_no_space;    // 413: not enough free space on the PC
  const char* upload_disk_full;   // 507: the PC's disk filled during the write
  const char* upload_bad_name;    // 400: the name cannot be used
  const char* upload_lost;        // the connection broke
  const char* upload_failed;      // any other answer
  const char* upload_scan_again;  // the page without the receiving key, while the PC receives
  // The end of the page's download links when some do not fit on the page (%d: how many).
  const char* files_not_listed;
  // The line under the idle screen's list after an addition (printf formats).
  const char* list_added_from;  // %d, %s: how many files came from the one folder named, its name
  const char* list_added;       // %d: how many were added
  const char* list_left_out;    // %d, %d: appended: how many were left out, and the list's size
  // The phone's page.
  const char* page_language;  // its html lang
  const char* page_nothing;   // no files to download, and receiving is off
  // The serving screen's address line and the lines under it; the idle screen's port line.
  const char* phone_connected;      // %s: the dotted address of the phone that asked
  const char* no_network;           // no address a phone could reach
  const char* no_free_port;         // %d, %d: the first and the last port tried
  const char* network_hint;         // %s: the address to type, when no phone has come
  const char* firewall_blocks;      // %s: the network's kind, one of the three below
  const char* firewall_blocks_all;  // %s: the same; no rule lets anything in
  const char* allow;                // the button that lets FerryLink through the firewall
  const char* network_public;
  const char* network_private;
  const char* network_domain;
  // The idle screen's check box that puts FerryLink in Explorer's Send to menu, and its failure.
  const char* send_to_menu;
  const char* send_to_failed;
  // The phone page's file list: each kind's word (read out for the mark beside a link), and the
  // line for Chromium, which asks before it keeps most kinds of file from a plain-http page.
  const char* kind_picture;
  const char* kind_video;
  const char* kind_music;
  const char* kind_document;
  const char* kind_archive;
  const char* kind_other;
  const char* chrome_keep;
  // The archive of every file ("download all"); %d: how many files it holds.
  const char* archive_button;   // the page's first button, before the archive's size
  const char* archive_name;     // the archive's file name, .zip included; ASCII, no '"' or '\\'
  const char* sending_archive;  // the status line while the one download is the archive
  // Files chosen on the page and taken together: each row's check box is read out as this word
  // and the file's name; the button says how many (%d) and their size (%s).
  const char* pick_choose;
  const char* pick_one;   // one file chosen: it alone; %s its size
  const char* pick_many;  // %d files in one archive of %s
  // Texts passed both ways. The page's words (HTML-escaped where they go into it):
  const char* text_from_pc;      // the heading over the texts the PC sent
  const char* text_copy;         // the button under each text (the window's COPY too)
  const char* text_copied;       // said once COPY worked
  const char* text_select_copy;  // COPY could not reach the clipboard: the text is selected instead
  const char* text_to_pc;        // the heading over the keyed page's text box
  const char* text_placeholder;  // in the empty box
  const char* text_too_long;     // a text over 64 KiB: nothing is sent
  const char* text_unreadable;   // 400: the PC could not read the text
  // The window's words:
  const char* text_for_phone;    // in the empty field of texts for the phone
  const char* text_send;         // the button that sends the field (the page's SEND too)
  const char* text_from_phone;   // before the phone's newest text
  const char* text_none_yet;     // the row for the phone's texts while none has come
  const char* text_open;         // opens the phone's link in the PC's browser
  const char* text_copy_failed;  // COPY found the clipboard held by another program
  // What a screen reader says of the window's controls that show no words of their own.
  const char* access_qr_code;    // %s: the address the QR code carries
  const char* access_remove;     // %s: the name of the file a row's X removes
  const char* access_press;      // a button's default action
  const char* access_check;      // an unticked check box's
  const char* access_uncheck;    // a ticked one's
  const char* text_open_failed;  // OPEN could not start the browser
  // What keeps the window from receiving or serving, said in its line.
  const char* receive_no_key;      // no receiving key could be made
  const char* receive_no_folder;   // no folder to store what arrives (Downloads missing or unusable)
  const char* server_not_started;  // the listener or the server thread could not be set up
  const char* server_failed;       // in place of the QR code: the server thread stopped before serving
  // The phone's page and its session: the 410 page for a page of an ended session, and the
  // question the end-session link asks first, with its two answers.
  const char* page_old_session;
  const char* end_confirm;
  const char* end_confirm_end;
  const char* end_confirm_cancel;
  // A private share. The window's check box, the PIN beside the address (%s: its digits), the
  // line when wrong codes from the network spent the budget, and why the box cannot be ticked:
  const char* private_share;
  const char* private_pin;
  const char* private_new_code;
  const char* private_no_key;
  // The phone's page without the key (HTML-escaped where they go into it):
  const char* pin_title;
  const char* pin_ask;
  const char* pin_label;     // the field's name and placeholder
  const char* pin_open;      // the form's button
  const char* pin_wrong;     // the PIN typed was not right
  const char* pin_changed;   // the page held a key that is no longer the session's
  const char* pin_wait;      // wrong codes from the network are slowed: the page asks again
  const char* page_private;  // an open page's stream ended because the share became private
  // The serving screen's list of what is shared.
  const char* list_files_button;  // %d: files listed; shows the list in place of the QR code
  const char* list_qr_button;     // shows the QR code again
  const char* list_added_names;   // %d, %s: how many were added while serving, and their names
  const char* list_added_one;     // %s: the one file added while serving
  const char* list_removed;       // %s: the file a row's X took out while serving
  const char* list_twin_access;   // %s, %s: a file's name and its folder, for a name another file shares
  const char* end_when_taken;     // the check box that ends the session once every file was taken
  const char* ending_in;          // %d: seconds left before the session ends by itself
  // A row's taken mark ("✓", "2×") as a screen reader says it, after the file's name.
  const char* taken_once_access;
  const char* taken_times_access;  // %d: times taken, two or more
};

extern const UiText TEXT_ES;
extern const UiText TEXT_EN;

// The window's language. With `lang` (LANG's value) set and not empty, English when it starts with
// "en", else Spanish; without it, English when `display_language` (the system's display language
// as an ISO 639 name; may be null or empty when unknown) starts with "en", else Spanish.
const UiText* window_text(const char* lang, const char* display_language);
// window_text for this process: LANG from the environment, the display language from the system.
const UiText* desktop_text();
