// The Linux window host: a GTK 3 window holding one WebKitGTK 4.1 web view. Its transport
// is a script message handler (page to native) and script evaluation (native to page).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "host/window_host.hpp"

namespace kelva::host {
namespace {

// The channel the page posts every call on: window.webkit.messageHandlers.kelva.
constexpr char channel[] = "kelva";
constexpr char messageSignal[] = "script-message-received::kelva";
// Taken when the binding script runs, so nothing the page does later can redirect it.
constexpr std::string_view pagePost =
    "(function (handler) { return function (message) { handler.postMessage(message); }; })"
    "(window.webkit.messageHandlers.kelva)";

// The page's own background colour: the window and the web view paint it from the first
// frame, so no light window shows while the page loads.
constexpr GdkRGBA pageBackground{0x0b / 255.0, 0x0b / 255.0, 0x0c / 255.0, 1.0};
constexpr char windowStyle[] = "window { background-color: #0b0b0c; }";

// Halves rounded down, also for a screen smaller than the window.
int floorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

bool startsWith(const char* text, std::string_view prefix) {
    return text && std::string_view(text).starts_with(prefix);
}

class WebKitGtkHost final : public WindowHost {
public:
    ~WebKitGtkHost() override {
        destroy();
        if (content_) g_object_unref(content_);
        if (context_) g_object_unref(context_);
        if (data_) g_object_unref(data_);
    }

    bool create(const WindowOptions& options) {
        const std::string folder = options.userDataFolder.string();
        if (folder.empty() || g_mkdir_with_parents(folder.c_str(), 0700) != 0) return false;
        const std::string dataFolder = (options.userDataFolder / "Data").string();
        const std::string cacheFolder = (options.userDataFolder / "Cache").string();
        data_ = webkit_website_data_manager_new("base-data-directory", dataFolder.c_str(), "base-cache-directory",
                                                cacheFolder.c_str(), nullptr);
        if (!data_) return false;
        context_ = webkit_web_context_new_with_website_data_manager(data_);
        if (!context_) return false;
        // One page that loads nothing: no cache is worth keeping.
        webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        // The page's process runs confined (bubblewrap), as WebView2's renderer does.
        webkit_web_context_set_sandbox_enabled(context_, TRUE);
        g_signal_connect(context_, "download-started", G_CALLBACK(onDownloadStarted), this);

        content_ = webkit_user_content_manager_new();
        g_signal_connect(content_, messageSignal, G_CALLBACK(onMessage), this);
        if (!webkit_user_content_manager_register_script_message_handler(content_, channel)) return false;

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_developer_extras(settings, options.debugging);
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.debugging);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                                  content_, "settings", settings, nullptr));
        g_object_unref(settings);
        if (!view) return false;
        view_ = WEBKIT_WEB_VIEW(view);
        webkit_web_view_set_background_color(view_, &pageBackground);
        if (!options.debugging) g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
        g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(window_);
        paintBackground(window_);
        gtk_window_set_title(window, options.title.c_str());
        gtk_window_set_default_size(window, options.width, options.height);
        if (options.centred) {
            GdkDisplay* display = gdk_display_get_default();
            GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
            if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
            if (monitor) {
                GdkRectangle screen{};
                gdk_monitor_get_geometry(monitor, &screen);
                gtk_window_move(window, screen.x + floorHalf(screen.width - options.width),
                                screen.y + floorHalf(screen.height - options.height));
            }
        }
        g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
        g_signal_connect(window_, "focus-in-event", G_CALLBACK(onFocusIn), this);
        gtk_container_add(GTK_CONTAINER(window_), view);
        gtk_widget_show_all(window_);
        gtk_widget_grab_focus(view);
        gtk_window_present(window);
        return true;
    }

    void setMinimumSize(int width, int height) override {
        if (!window_) return;
        GdkGeometry hints{};
        hints.min_width = width;
        hints.min_height = height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }

    void setDocument(std::string_view html) override {
        document_.assign(html);
        if (view_) webkit_web_view_load_html(view_, document_.c_str(), nullptr);
    }

    void run() override {
        if (!window_) return;
        running_ = true;
        gtk_main();
        running_ = false;
    }

    void destroy() override {
        if (window_) gtk_widget_destroy(window_);
    }

protected:
    std::string_view postExpression() const override { return pagePost; }

    core::Result<void> addDocumentScript(const std::string& script) override {
        if (!content_) return core::fail("The window is gone.");
        WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, user);
        webkit_user_script_unref(user);
        return {};
    }

    void runScript(const std::string& script) override {
        if (view_)
            webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
    }

private:
    static void paintBackground(GtkWidget* window) {
        GtkCssProvider* style = gtk_css_provider_new();
        if (gtk_css_provider_load_from_data(style, windowStyle, -1, nullptr))
            gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(style),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(style);
    }

    static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
        g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), self);
    }

    // A download (the page's export) asks where to save it, proposing the file name the
    // page suggested. The download waits for the answer; any answer but Save cancels it.
    static gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer self) {
        auto* host = static_cast<WebKitGtkHost*>(self);
        const std::string name = suggested && *suggested ? suggested : "download";
        const std::string title = "Save " + name;
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            title.c_str(), host->window_ ? GTK_WINDOW(host->window_) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
            GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        gtk_file_chooser_set_current_folder(chooser, downloads ? downloads : g_get_home_dir());
        gtk_file_chooser_set_current_name(chooser, name.c_str());
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
        // The dialog holds the download until it is gone.
        g_signal_connect_data(dialog, "response", G_CALLBACK(onSaveResponse), g_object_ref(download), releaseDownload,
                              GConnectFlags{});
        gtk_widget_show(dialog);
        return TRUE;
    }

    static void releaseDownload(gpointer download, GClosure*) { g_object_unref(download); }

    static void onSaveResponse(GtkDialog* dialog, gint response, gpointer held) {
        auto* download = static_cast<WebKitDownload*>(held);
        gchar* uri = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog)) : nullptr;
        if (uri) {
            // The dialog has already asked before replacing a file.
            webkit_download_set_allow_overwrite(download, TRUE);
            webkit_download_set_destination(download, uri);
            g_free(uri);
        } else {
            webkit_download_cancel(download);
        }
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }

    // Every call of the page, on the GTK main thread, in the order the page posted them;
    // each runs to completion before the next message is taken.
    static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        auto* host = static_cast<WebKitGtkHost*>(self);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!value || !jsc_value_is_string(value)) return;
        // Read in place: a message can carry a megabyte of flag JSON.
        gchar* text = jsc_value_to_string(value);
        if (text) host->receive(text);
        g_free(text);
    }

    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
        return TRUE;  // handled: no menu is shown
    }

    // The page is the document this host loaded; it navigates nowhere else (a dropped file
    // or a stray link would replace it) and opens no windows.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (startsWith(uri, "about:") || startsWith(uri, "blob:") || startsWith(uri, "data:")) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // A web process that crashed or was killed leaves a blank view; the page starts again,
    // unless the last one ended moments ago too: a process that cannot run at all (say, a
    // sandbox that cannot be set up) is not restarted over and over.
    static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
        auto* host = static_cast<WebKitGtkHost*>(self);
        const gint64 now = g_get_monotonic_time();
        const bool again = host->lastTermination_ != 0 && now - host->lastTermination_ < 10 * G_USEC_PER_SEC;
        host->lastTermination_ = now;
        if (!again && !host->document_.empty()) webkit_web_view_load_html(view, host->document_.c_str(), nullptr);
    }

    static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
        auto* host = static_cast<WebKitGtkHost*>(self);
        if (host->view_) gtk_widget_grab_focus(GTK_WIDGET(host->view_));
        return FALSE;
    }

    static void onDestroy(GtkWidget*, gpointer self) {
        auto* host = static_cast<WebKitGtkHost*>(self);
        host->window_ = nullptr;
        host->view_ = nullptr;
        if (host->running_) gtk_main_quit();
    }

    WebKitWebsiteDataManager* data_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    std::string document_;
    bool running_ = false;
    gint64 lastTermination_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<WindowHost>, WindowFailure> createWindow(const WindowOptions& options) {
    // The process keeps the C locale, as the bridge harness does, so no text the core
    // formats or passes on (numbers, system error texts) depends on the user's locale.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(WindowFailure::failed);
    auto host = std::make_unique<WebKitGtkHost>();
    if (!host->create(options)) return std::unexpected(WindowFailure::failed);
    return host;
}

}  // namespace kelva::host
