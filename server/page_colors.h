// The phone page's colours, for the pages the server writes itself: the built-in page, the upload
// section and the session-ended page. (The template web/index.html, beside the executable, writes
// the same colours itself.) Macros, so that they join the pages' string literals when compiled.
#pragma once

#define PAGE_BACKGROUND "#0f0f10"
#define PAGE_TEXT "#fff"
#define PAGE_SECTION "#1c1c1e"  // the upload section's ground
#define PAGE_SECTION_TEXT "#f2f2f7"
#define PAGE_CONTROL "#2c2c2e"  // borders, the picker button and the empty progress bar
#define PAGE_ACCENT "#0a84ff"   // links and the progress
// Text keeps a contrast of 4.5:1 or more with what it lies on: white on the accent's buttons, the
// accent on the control's ground. (The page's own ground and its white text are fixed.)
#define PAGE_ACCENT_FILL "#0a6cd6"        // the send and copy buttons under white text: 5.1:1
#define PAGE_ACCENT_ON_CONTROL "#4da3ff"  // the picker's label on PAGE_CONTROL: 5.3:1
#define PAGE_FAILURE_FILL "#d2302a"       // the end-session button under white text: 5.0:1
#define PAGE_MUTED "#8e8e93"              // a file's state while it is sent
#define PAGE_SUCCESS "#30d158"
#define PAGE_FAILURE "#ff453a"  // a failed file, and the session-ended page's heading
