// The language of the phone's page, chosen from the request's head record. Server thread.
#pragma once
#include "core/texts.h"
#include "server/request_head.h"

// English when the request line or a header line holds "Accept-Language: en" (so written: one
// blank, case-sensitive, anywhere in the line) or "lang=en" (as typed in a query, in any value,
// inside a longer word); else Spanish. A body is never read.
const UiText* web_text(const RequestHead* head);
