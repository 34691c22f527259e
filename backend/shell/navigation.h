// What the web view may load: only the app's own pages. Links meant for a new
// window go to the system's default handler when their scheme is one the
// desktop opens for the user (http, https, mailto, tel); everything else that
// would leave the app's scheme is refused, in every frame.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace blanko {

enum class Target { SameView, NewWindow };
enum class Trigger { PrimaryButtonClick, Other };
enum class Modifiers { None, ControlOrShift };

enum class NavigationVerdict { Allow, OpenExternally, Refuse };

struct Navigation {
    std::string_view uri;
    Target target;
    Trigger trigger;
    Modifiers modifiers;
};

NavigationVerdict judge_navigation(const Navigation& navigation);

// Connects the policy to the web view's decide-policy signal.
void guard_navigation(WebKitWebView* web_view);

}  // namespace blanko
