#pragma once
// The browser engine behind the web view: WPE WebKit rendering offscreen through the
// FreeDesktop.org backend's shared-memory frames, so no display is needed. Internal to the web
// view; main thread only.
//
// The engine starts once per process, on first use: the backend is loaded and the shared-memory
// export set up, and one ephemeral web context is made (nothing is stored on disk). Pages made
// while another one lives share its web process. When the engine cannot start, `available()`
// stays false and one log line says why; callers fall back to their placeholder.
//
// The engine's GLib main context is driven by `pump()`, from the frame loop, without blocking:
// every engine signal (frames, navigations, page messages, load events) reaches the page's client
// inside `pump()`.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Opaque engine types.
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
struct wpe_view_backend;

namespace webview {
namespace browser {

// Whether the engine runs in this process; the first call tries to start it.
bool available();
// Runs the engine's pending work: at most a few milliseconds, never waiting for more.
void pump();

// Before the first `available()`: turns the engine off for this process (the placeholder takes
// over without a log line), or names another backend library (tests start a missing one).
void setEnabled(bool enabled);
void setBackendLibrary(const std::string& library);

// A path as a "file://" URI (percent-encoded as the engine writes it), and back; "" when the text
// is not an absolute path or a local file URI.
std::string fileUriFromPath(const std::string& path);
std::string pathFromFileUri(const std::string& uri);

// One offscreen page.
class Page {
  public:
    // What the page reports, from inside `pump()`.
    class Client {
      public:
        virtual ~Client() = default;
        // The page wants to go to `uri` (a link, a script, a frame or a redirect); answer with
        // `decide(id, ...)`. Until then the engine waits.
        virtual void pageNavigation(uint64_t id, const std::string& uri) = 0;
        // A string the page posted to the message handler.
        virtual void pageMessage(const std::string& text) = 0;
        // The main frame committed to showing `uri`.
        virtual void pageCommitted(const std::string& uri) = 0;
        virtual void pageLoadFinished() = 0;
        virtual void pageLoadFailed(const std::string& uri, const std::string& why) = 0;
        // The page's web process ended; the page shows nothing more.
        virtual void pageGone(const std::string& why) = 0;
    };

    // A page `width` x `height` page units (CSS pixels) large, drawn at `scale` frame pixels a
    // unit (its frames are that much larger), with the message handler `handler` (the page posts
    // to window.webkit.messageHandlers.<handler>); null (logged) when the engine is not available.
    static std::unique_ptr<Page> create(Client* client, const std::string& handler, int width, int height,
                                        float scale);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Our own loads: they pass without a `pageNavigation`.
    void loadUri(const std::string& uri);
    void loadHtml(const std::string& html, const std::string& baseUri);
    // Runs `script` in the page; failures are logged, results dropped.
    void runScript(const std::string& script);
    void stop();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    // The answer to a `pageNavigation`: go there, or stay. Unknown ids are ignored.
    void decide(uint64_t id, bool go);
    void setMessageHandler(const std::string& handler);
    void resize(int width, int height, float scale);
    int width() const { return _width; }
    int height() const { return _height; }

    // Touches in page units from the top left (`phase`: 0 down, 1 move, 2 up, 3 cancel), and keys.
    void touch(int phase, int id, int x, int y);
    // `keysym`: an X keyboard symbol (the engine's key codes).
    void key(uint32_t keysym, bool pressed);

    // The latest frame: RGBA, premultiplied, top row first; the serial grows with every frame
    // (0: none yet).
    uint64_t frameSerial() const { return _frameSerial; }
    int frameWidth() const { return _frameWidth; }
    int frameHeight() const { return _frameHeight; }
    const std::vector<unsigned char>& frame() const { return _frame; }

    // Where the engine hands the frames (internal).
    struct Sink;

  private:
    Page() = default;
    void connectHandler();
    void disconnectHandler();
    void takeFrame(const unsigned char* data, int width, int height, int stride, bool opaque);

    // The engine's signal handlers.
    friend struct PageSignals;

    Client* _client = nullptr;
    Sink* _sink = nullptr;
    WebKitWebView* _view = nullptr;
    WebKitUserContentManager* _content = nullptr;
    wpe_view_backend* _backend = nullptr;
    std::string _handler;
    unsigned long _messageSignal = 0;
    int _width = 0;
    int _height = 0;
    float _scale = 1;
    // Our own latest load, until its navigation check passes.
    std::string _ownLoad;
    // The current main-frame load failed (its "finished" is not a success).
    bool _loadFailed = false;
    bool _gone = false;
    struct Pending {
        WebKitPolicyDecision* decision;
        bool newWindow;
        std::string uri;
    };
    std::map<uint64_t, Pending> _pending;
    uint64_t _nextDecision = 1;
    // Touch points down, by id.
    std::map<int, std::pair<int, int>> _touches;
    std::vector<unsigned char> _frame;
    int _frameWidth = 0;
    int _frameHeight = 0;
    uint64_t _frameSerial = 0;
};

}  // namespace browser
}  // namespace webview
