// WebDriver control of the web view, for the end-to-end tests: WebKitWebDriver
// starts the program with "--automation", and only then is it allowed.
#pragma once

#include <webkit2/webkit2.h>

namespace blanko {

// Lets an automation session in `context` drive `web_view`, which must have
// been made with "is-controlled-by-automation".
void allow_automation(WebKitWebContext* context, WebKitWebView* web_view);

}  // namespace blanko
