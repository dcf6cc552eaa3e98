#pragma once
// Static helpers of the in-app pages: the web view's URL allow-list, the JSON answers sent to a
// page, the splitting of a page call into command and parameters, and the analytics names of page
// sections.

#include <map>
#include <string>
#include <vector>

namespace webview {
class WebView;
}

namespace vq {

class WebViewUtils {
  public:
    // The analytics name of a page section ("more-games" -> "More Games", "for-parents" ->
    // "About Game", "contact" -> "Contact", "selected-game" -> "More Games - Selected Game");
    // any other section unchanged.
    static std::string getPrettySectionName(const std::string& section);

    // The load check of the in-app web view: true when `url` begins with "file://", the HTTPS or
    // HTTP embed prefix of the video service ("<scheme>://<host>/embed"), "about:blank" or
    // "mailto:". Every other URL is refused (logged).
    static bool webviewWhiteList(webview::WebView* view, const std::string& url);
    // The video service's host in the embed prefixes (a setting; never empty).
    static void setVideoServiceHost(const std::string& host);
    static const std::string& getVideoServiceHost();

    // One answer object, without escaping: the key cut at "." into nested objects, e.g.
    // ("app.currentView", "for-parents", true) -> { "app" : { "currentView" : "for-parents" } }.
    // The value is quoted when `quoted` is true, written as it stands otherwise.
    static std::string createJSON(const std::string& key, const std::string& value, bool quoted);
    // The value as a list of quoted texts: [ "a", "b" ] ("[  ]" when empty).
    static std::string createJSON(const std::string& key, const std::vector<std::string>& list);
    // The value as an object of quoted texts in key order: { "a" : "x", "b" : "y" } ("{  }" when
    // empty).
    static std::string createJSON(const std::string& key, const std::map<std::string, std::string>& map);

    // Splits a page call at its first "?" into the base and the query's parameters. Pairs are cut
    // at "&", key and value at the first "="; a pair without "=" is its own key and value. Keys
    // decode "%20" then "%25"; values "%20", "%25", "%3F", "%26", each one pass over the whole
    // text in that order. The first occurrence of a key wins. Without "?" there are no parameters.
    static void getUrlAndParams(const std::string& url, std::string& base, std::map<std::string, std::string>& params);
};

}  // namespace vq
