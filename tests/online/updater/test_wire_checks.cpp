// The local content server checks each request against the updater's protocol and refuses with
// 400 whatever the updater would never send; what it sends goes through.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "../http/support_wire.h"
#include "support_updater.h"

namespace {

// Sends hand-written requests to the local content server, so that a test sets method, path,
// headers and body itself instead of going through the updater. A test calls startServer() first,
// then send(), which takes the address from base() and returns the status to compare.
class ContentWire : public updatertest::UpdaterFixture {
  protected:
    using Request = testnet::WireRequest;
    long send(const Request& r) { return testnet::sendWireRequest(base(), r); }
};

// The rows answered with 200 are the baselines, and the refused rows depart from them in method,
// path, query, headers or body. A 400 therefore speaks for the named departure, as long as the
// baselines still pass.
TEST_F(ContentWire, RequestsTheUpdaterWouldNeverSendAreRefused) {
    startServer();
    // This hash sorts before the next one ("3f" before "89"). The accepted multi-file row lists
    // them in that ascending order and the swapped row gets 400, so replacement values must keep
    // the order.
    const std::string hash = "3f786850e387550fdab836ed7e6dc881de23001b";  // of "a\n"
    const std::string other = "89e6c98d92887913cadf06b2adb97f26cde4849b";  // of "b\n"
    const std::pair<std::string, std::string> keep{"Connection", "keep-alive"};
    const std::pair<std::string, std::string> json{"Content-Type", "application/json"};
    // The order of the three parameters matters: the same ones with ab in front are refused.
    // Package entries are appended with indexes from 0, so packages[1] without packages[0] gets
    // 400, while packages[0] may come without a value.
    const std::string listing = "/band/de/android?appBuildNumber=412&vqlibBuildNumber=97&ab=1234";
    const struct {
        Request request;
        long status;
    } cases[] = {
        {{"listing", "GET", listing, {keep}, ""}, 200},
        {{"listing with packages", "GET", listing + "&packages[0]&packages[1]=extra", {keep}, ""}, 200},
        {{"listing without Connection", "GET", listing, {}, ""}, 400},
        {{"listing that closes", "GET", listing, {{"Connection", "close"}}, ""}, 400},
        {{"listing with a Content-Type", "GET", listing, {keep, json}, ""}, 400},
        {{"listing by POST", "POST", listing, {keep, json}, "{}"}, 400},
        {{"listing in another order", "GET", "/band/de/android?ab=1234&appBuildNumber=412&vqlibBuildNumber=97",
          {keep}, ""},
         400},
        {{"listing without its A/B id", "GET", "/band/de/android?appBuildNumber=412&vqlibBuildNumber=97", {keep}, ""},
         400},
        {{"listing with a word for a number", "GET", "/band/de/android?appBuildNumber=x&vqlibBuildNumber=97&ab=1",
          {keep}, ""},
         400},
        {{"listing with packages out of order", "GET", listing + "&packages[1]=extra", {keep}, ""}, 400},
        {{"listing of a short id", "GET", "/band/android?appBuildNumber=1&vqlibBuildNumber=1&ab=1", {keep}, ""}, 400},
        {{"multi-file", "POST", "/file/multiget", {keep, json}, R"({"files":[")" + hash + R"(",")" + other + R"("]})"},
         200},
        {{"multi-file of nothing", "POST", "/file/multiget", {keep, json}, R"({"files":[]})"}, 200},
        {{"multi-file with blanks", "POST", "/file/multiget", {keep, json}, R"({"files": [")" + hash + R"("]})"}, 400},
        {{"multi-file out of order", "POST", "/file/multiget", {keep, json},
          R"({"files":[")" + other + R"(",")" + hash + R"("]})"},
         400},
        {{"multi-file twice the same", "POST", "/file/multiget", {keep, json},
          R"({"files":[")" + hash + R"(",")" + hash + R"("]})"},
         400},
        {{"multi-file of an upper-case hash", "POST", "/file/multiget", {keep, json},
          R"({"files":["3F786850E387550FDAB836ED7E6DC881DE23001B"]})"},
         400},
        {{"multi-file with a wrong field", "POST", "/file/multiget", {keep, json}, R"({"file":[]})"}, 400},
        {{"multi-file of numbers", "POST", "/file/multiget", {keep, json}, R"({"files":[1]})"}, 400},
        {{"multi-file without Content-Type", "POST", "/file/multiget", {keep}, R"({"files":[]})"}, 400},
        {{"multi-file with a query", "POST", "/file/multiget?x=1", {keep, json}, R"({"files":[]})"}, 400},
        {{"multi-file by PUT", "PUT", "/file/multiget", {keep, json}, R"({"files":[]})"}, 400},
    };
    // A mismatch does not end the loop, so one run reports each failing row, and the request's
    // name tells which it was.
    for (const auto& c : cases) EXPECT_EQ(c.status, send(c.request)) << c.request.name;
}

}  // namespace
