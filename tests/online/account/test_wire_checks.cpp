// The local account server checks each request against the client's protocol and refuses with 400
// whatever the client would never send; what the client sends goes through.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "../http/support_wire.h"
#include "support_account.h"

namespace {

// Adds only the sending step to the account fixture. The test has to call startServer() before the
// first send(), which asks the server for its base address.
class AccountWire : public accounttest::AccountFixture {
  protected:
    using Request = testnet::WireRequest;
    // Gives 0 when the exchange itself fails. No case expects 0, so a broken connection cannot
    // pass for a refusal.
    long send(const Request& r) { return testnet::sendWireRequest(server->base(), r); }
};

// The refused cases stay close to an accepted one and change a detail such as a name, the order of
// fields, a header or a blank. Spacing counts both ways: the achievement is refused with a blank
// after its colon, the registration without the blank after its comma.
TEST_F(AccountWire, RequestsTheClientWouldNeverSendAreRefused) {
    startServer();
    // Brings its own "?", so it is appended straight to a path and a further name follows with
    // "&". The password holds the characters that form encoding must escape: "+" is a blank, %2B a
    // plus, %40 an at sign and %25 a percent sign.
    const std::string login = "?email=dad%40example.org&password=pa+ss%2Bw%40rd%25";
    const std::pair<std::string, std::string> json{"Content-Type", "application/json"};
    // The refused registrations use new2 and new3 instead of the accepted address, so an address
    // already registered cannot explain their 400.
    const struct {
        Request request;
        long status;
    } cases[] = {
        {{"login", "GET", "/api/user/me" + login, {}, ""}, 200},
        {{"login by POST", "POST", "/api/user/me" + login, {json}, "{}"}, 400},
        {{"login with the names swapped", "GET", "/api/user/me?password=x&email=dad%40example.org", {}, ""}, 400},
        {{"login with a name changed", "GET", "/api/user/me?mail=dad%40example.org&password=x", {}, ""}, 400},
        {{"login with one more name", "GET", "/api/user/me" + login + "&x=1", {}, ""}, 400},
        {{"login with Connection", "GET", "/api/user/me" + login, {{"Connection", "keep-alive"}}, ""}, 400},
        {{"login with a Content-Type", "GET", "/api/user/me" + login, {json}, ""}, 400},
        {{"unknown path", "GET", "/api/users/me" + login, {}, ""}, 400},
        {{"children", "GET", "/api/child" + login, {}, ""}, 200},
        {{"achievement", "PUT", "/api/achievement" + login, {json}, R"({"achievement":"a1"})"}, 200},
        {{"achievement for a child", "PUT", "/api/achievement" + login, {json},
          R"({"achievement":"a1","child":"kid-mia"})"},
         200},
        {{"achievement without Content-Type", "PUT", "/api/achievement" + login, {}, R"({"achievement":"a1"})"}, 400},
        {{"achievement as text", "PUT", "/api/achievement" + login, {{"Content-Type", "text/plain"}},
          R"({"achievement":"a1"})"},
         400},
        {{"achievement by POST", "POST", "/api/achievement" + login, {json}, R"({"achievement":"a1"})"}, 400},
        {{"achievement with a wrong field", "PUT", "/api/achievement" + login, {json}, R"({"achievment":"a1"})"},
         400},
        {{"achievement as a number", "PUT", "/api/achievement" + login, {json}, R"({"achievement":7})"}, 400},
        {{"achievement child first", "PUT", "/api/achievement" + login, {json},
          R"({"child":"kid-mia","achievement":"a1"})"},
         400},
        {{"achievement with one more field", "PUT", "/api/achievement" + login, {json},
          R"({"achievement":"a1","child":"kid-mia","points":3})"},
         400},
        {{"achievement with blanks", "PUT", "/api/achievement" + login, {json}, R"({"achievement": "a1"})"}, 400},
        {{"forgotten password", "POST", "/api/user/password/forgot?email=dad%40example.org", {json}, "{}"}, 200},
        {{"forgotten password with a body", "POST", "/api/user/password/forgot?email=dad%40example.org", {json},
          R"({"email":"dad@example.org"})"},
         400},
        {{"registration", "PUT", "/api/user", {json}, R"({"email":"new@example.org", "password":"p w"})"}, 200},
        {{"registration without its blank", "PUT", "/api/user", {json},
          R"({"email":"new2@example.org","password":"p w"})"},
         400},
        {{"registration in the other order", "PUT", "/api/user", {json},
          R"({"password":"p w", "email":"new3@example.org"})"},
         400},
        {{"avatar", "GET", "/avatars/leo.png", {}, ""}, 200},
        {{"avatar with a query", "GET", "/avatars/leo.png?size=2", {}, ""}, 400},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing case by its
    // name.
    for (const auto& c : cases) EXPECT_EQ(c.status, send(c.request)) << c.request.name;
}

}  // namespace
