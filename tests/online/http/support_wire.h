#pragma once
// Requests sent as they stand to a local server, for checking which ones it accepts and which it
// refuses.

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <exception>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "http/HttpClient.h"

namespace testnet {

struct WireRequest {
    const char* name;
    const char* method;
    std::string target;  // path and query below the server's base address
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The status the server at `base` answers `r` with; 0, and a test failure naming the request, when
// the exchange fails.
inline long sendWireRequest(const std::string& base, const WireRequest& r) {
    try {
        const auto t = boost::posix_time::seconds(5);
        httpclient::HttpClient client(httpclient::Method(r.method), base + r.target, t, t, t, 65536);
        for (const auto& h : r.headers) client.headersOut()->add(h.first, h.second);
        if (client.method().hasBody()) client << r.body << std::flush;
        const long status = client.getStatus();
        client.readBody();
        return status;
    } catch (const std::exception& e) {
        ADD_FAILURE() << r.name << ": " << e.what();
        return 0;
    }
}

}  // namespace testnet
