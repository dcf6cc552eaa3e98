/*
 * Splits page calls into command and parameters, builds the JSON answers, and decides which
 * addresses the web view may load. The functions keep no state apart from the video host, which
 * setVideoServiceHost changes and the load check reads. The list and map forms of createJSON write
 * their items first and pass them unquoted to the basic form, which wraps them in the nested key.
 */
#include "parents/WebViewUtils.h"

#include "engine/Log.h"

namespace vq {
namespace {

// The static is created on first use, so the host can be set or read at any point of startup.
std::string& videoHost() {
    static std::string host = "video.example.com";
    return host;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Every occurrence of `from` becomes `to`, in one left-to-right pass.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t hit = text.find(from, at);
        if (hit == std::string::npos) break;
        out.append(text, at, hit - at);
        out += to;
        // The search goes on behind the match, so `from` must not be empty: an empty one would
        // match at the same place forever.
        at = hit + from.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

}  // namespace

std::string WebViewUtils::getPrettySectionName(const std::string& section) {
    if (section == "more-games") return "More Games";
    if (section == "for-parents") return "About Game";
    if (section == "contact") return "Contact";
    if (section == "selected-game") return "More Games - Selected Game";
    return section;
}

bool WebViewUtils::webviewWhiteList(webview::WebView*, const std::string& url) {
    const std::string& host = getVideoServiceHost();
    // Built anew on each call, because the host can change between two loads.
    const std::string prefixes[] = {"file://", "https://" + host + "/embed", "http://" + host + "/embed",
                                    "about:blank", "mailto:"};
    for (const std::string& prefix : prefixes)
        if (startsWith(url, prefix)) return true;
    engine::logPrint(engine::LOG_INFO, "vq", "[WEBVIEW] refused %s", url.c_str());
    return false;
}

// A host containing a slash is turned down too, since the load check adds the path itself.
void WebViewUtils::setVideoServiceHost(const std::string& host) {
    // An empty host would let every "https:///embed..." through; keep the previous one.
    if (host.empty() || host.find('/') != std::string::npos) {
        engine::logPrint(engine::LOG_WARN, "vq", "[WEBVIEW] bad video host '%s' ignored", host.c_str());
        return;
    }
    videoHost() = host;
}

const std::string& WebViewUtils::getVideoServiceHost() {
    return videoHost();
}

std::string WebViewUtils::createJSON(const std::string& key, const std::string& value, bool quoted) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        // "app.moreGames.selectedGame" is cut at 3 and 13 into three parts; a key without a dot is
        // a single part.
        const size_t dot = key.find('.', at);
        parts.push_back(key.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "{ \"" + part + "\" : ";
    out += quoted ? "\"" + value + "\"" : value;
    // One closing brace for each part opened above.
    for (size_t i = 0; i < parts.size(); ++i) out += " }";
    return out;
}

std::string WebViewUtils::createJSON(const std::string& key, const std::vector<std::string>& list) {
    std::string items;
    for (const std::string& item : list) {
        // The quotes make `items` non-empty after the first entry, even for an empty text, so the
        // separator is never missed.
        if (!items.empty()) items += ", ";
        items += "\"" + item + "\"";
    }
    return createJSON(key, "[ " + items + " ]", false);
}

std::string WebViewUtils::createJSON(const std::string& key, const std::map<std::string, std::string>& map) {
    std::string items;
    for (const auto& entry : map) {
        if (!items.empty()) items += ", ";
        items += "\"" + entry.first + "\" : \"" + entry.second + "\"";
    }
    return createJSON(key, "{ " + items + " }", false);
}

void WebViewUtils::getUrlAndParams(const std::string& url, std::string& base, std::map<std::string, std::string>& params) {
    params.clear();
    const size_t q = url.find('?');
    if (q == std::string::npos) {
        base = url;
        return;
    }
    base = url.substr(0, q);
    const std::string query = url.substr(q + 1);
    size_t at = 0;
    // Splitting comes before decoding, so a value can carry "&" as "%26". An empty query or a
    // trailing "&" gives an empty pair, stored under the empty key.
    for (;;) {
        const size_t amp = query.find('&', at);
        const std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        const size_t eq = pair.find('=');
        std::string key = eq == std::string::npos ? pair : pair.substr(0, eq);
        std::string value = eq == std::string::npos ? pair : pair.substr(eq + 1);
        key = replaceAll(replaceAll(key, "%20", " "), "%25", "%");
        value = replaceAll(replaceAll(value, "%20", " "), "%25", "%");
        // Runs after "%25" was decoded, so "%2526" becomes "%26" above and "&" here.
        value = replaceAll(replaceAll(value, "%3F", "?"), "%26", "&");
        params.emplace(std::move(key), std::move(value));
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
}

}  // namespace vq
