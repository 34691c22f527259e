#include "bridge.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "bridge_protocol.h"
#include "scheme.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr const char* handler_name = "blanko";

// One call waiting for its answer. It holds WebKit objects, so it is made,
// answered and freed on the main thread only; workers carry it as a pointer.
class PendingCall {
public:
    PendingCall(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingCall() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    void answer(const Answer& answer) {
        const std::string text = reply_text(answer);
        g_autoptr(JSCValue) value = jsc_value_new_string(context_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// A call travels through the workers as a plain pointer (their jobs must be
// copyable); it is owned again, answered and freed on the main thread.
void answer_later(PendingCall* call, Answer answer) {
    run_on_main_thread([call, answer = std::move(answer)] {
        std::unique_ptr<PendingCall> owned(call);
        owned->answer(answer);
    });
}

// The command's body with anything unexpected turned into an answer, so no
// exception leaves a worker thread and every call is answered.
Answer run_guarded(const Command& command, const nlohmann::json& arguments, const AppHandle& app,
                   const Services& services) {
    try {
        return command.run(arguments, app, services);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(texts::INTERNAL_ERROR) + error.what());
    } catch (...) {
        return std::unexpected(std::string(texts::INTERNAL_ERROR_UNKNOWN));
    }
}

void dispatch(const Bridge& bridge, const Command& command, nlohmann::json arguments,
              std::unique_ptr<PendingCall> pending) {
    PendingCall* call = pending.release();
    // The job owns copies of what it needs: it may outlive this call frame.
    auto job = [command = &command, arguments = std::move(arguments), app = bridge.app,
                services = bridge.services,
                call] { answer_later(call, run_guarded(*command, arguments, app, services)); };
    if (command.execution == Execution::Serial) {
        bridge.worker->post(std::move(job));
        return;
    }
    if (auto started = start_task(std::move(job)); !started) {
        std::unique_ptr<PendingCall> owned(call);
        owned->answer(std::unexpected(started.error()));
    }
}

std::expected<Call, std::string> call_of(const Bridge& bridge, JSCValue* message) {
    // No WebKit call tells which frame sent a message, so the page showing in
    // the view must be the app's own; navigation never lets another origin in.
    const char* uri = webkit_web_view_get_uri(bridge.web_view);
    if (!uri || !is_app_address(uri))
        return std::unexpected(std::string(texts::CALL_FROM_FOREIGN_PAGE));
    if (!jsc_value_is_string(message)) return std::unexpected(std::string(texts::CALL_NOT_JSON));
    g_autofree char* text = jsc_value_to_string(message);
    return parse_call(text);
}

gboolean message_cb(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    const Bridge& bridge = *static_cast<const Bridge*>(data);
    auto pending = std::make_unique<PendingCall>(reply, jsc_value_get_context(message));
    auto call = call_of(bridge, message);
    if (!call) {
        pending->answer(std::unexpected(call.error()));
        return TRUE;
    }
    const Command* command = find_command(call->command);
    if (!command) {
        pending->answer(std::unexpected(command_not_found_text(call->command)));
        return TRUE;
    }
    dispatch(bridge, *command, std::move(call->arguments), std::move(pending));
    return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* content_manager, Bridge* bridge) {
    add_app_page_script(content_manager, "/app/blanko/shell/bridge.js");
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager,
                                                                           handler_name, nullptr);
    const std::string signal = std::string("script-message-with-reply-received::") + handler_name;
    g_signal_connect(content_manager, signal.c_str(), G_CALLBACK(message_cb), bridge);
}

CommandProgress progress_events(const Bridge* bridge) {
    return [bridge](std::string_view command, std::size_t done, std::size_t total) {
        run_on_main_thread([bridge, payload = progress_payload(command, done, total)] {
            // Queued before the answer, so the page sees the last count first;
            // a window closed meanwhile gets nothing.
            if (bridge->web_view) emit_event(bridge->web_view, "progress", payload);
        });
    };
}

void emit_event(WebKitWebView* web_view, std::string_view event, std::string_view payload_json) {
    const char* uri = webkit_web_view_get_uri(web_view);
    if (!uri || !is_app_address(uri)) return;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "event",
                          g_variant_new_string(std::string(event).c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload",
                          g_variant_new_string(std::string(payload_json).c_str()));
    // The values travel as arguments, never spliced into script text.
    webkit_web_view_call_async_javascript_function(
        web_view, "if (window.__blankoEmit) window.__blankoEmit(event, payload);", -1,
        g_variant_builder_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace blanko
