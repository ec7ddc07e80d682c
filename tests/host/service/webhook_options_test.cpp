// Who is told of counts: keys, addresses, and what is said where they do not fit.
#include "host/settings/webhook_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "host/base/input_error.h"
#include "host/settings/service_file.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kPlace =
    "place = \"shop\"\n[[camera]]\nname = \"door\"\nscene = \"doorway\"\n";

host::ServiceFile read(const std::string& text) {
    return host::parse_service_file(kPlace + text, "/places/vca.toml");
}

std::string error_of(const std::string& text) {
    try {
        read(text);
    } catch (const host::InputError& error) {
        return error.what();
    }
    return "";
}

std::string hook(const std::string& url, const std::string& more = "") {
    return "[[webhook]]\nname = \"erp\"\nurl = \"" + url + "\"\nsecret_file = \"hook.key\"\n" +
           more;
}

TEST(WebhookOptions, HasUsualValues) {
    const host::WebhookOptions erp = read(hook("https://erp.example.org/in")).webhooks.at(0);
    EXPECT_EQ(erp.name, "erp");
    EXPECT_EQ(erp.url, "https://erp.example.org/in");
    EXPECT_EQ(erp.host, "erp.example.org");
    EXPECT_EQ(erp.secret, "/places/hook.key");
    EXPECT_TRUE(erp.events);
    EXPECT_FALSE(erp.hours || erp.days || erp.csv);
    EXPECT_THAT(erp.kinds, IsEmpty());
    EXPECT_THAT(read("").webhooks, IsEmpty());
}

TEST(WebhookOptions, TakesWhatIsSentAndSeveralOfThem) {
    const auto hooks = read(hook("https://a.example:8443?x=1",
                                 "ca_file = \"ca.pem\"\nsend = [\"events\", \"days\"]\n"
                                 "kinds = [\"crossing\", \"gap\"]\ncsv = true\n") +
                            "[[webhook]]\nname = \"two\"\nurl = \"http://[::1]:80/\"\n"
                            "secret_file = \"credential:two\"\nsend = \"hours\"\n")
                           .webhooks;
    ASSERT_EQ(hooks.size(), 2u);
    EXPECT_EQ(hooks[0].host, "a.example");
    EXPECT_EQ(hooks[0].ca_file, "/places/ca.pem");
    EXPECT_TRUE(hooks[0].events && hooks[0].days && hooks[0].csv);
    EXPECT_FALSE(hooks[0].hours);
    ASSERT_EQ(hooks[0].kinds.size(), 2u);
    EXPECT_EQ(hooks[0].kinds[1].value, "gap");
    EXPECT_EQ(hooks[1].host, "[::1]");
    EXPECT_EQ(hooks[1].secret, "credential:two");
    EXPECT_TRUE(hooks[1].hours);
    EXPECT_FALSE(hooks[1].events);
    for (const char* const here : {"http://localhost", "http://127.0.0.1:80/x", "http://127.1.2.3"})
        EXPECT_EQ(error_of(hook(here)), "") << here;
}

TEST(WebhookOptions, RefusesWithFileAndLine) {
    struct Case {
        std::string text;
        int line;
        std::string says;
    };
    const std::string login = "has a login in it; leave it out";
    const std::string address = "is no address of a receiver";
    const Case cases[] = {
        {hook("https://me:hidden@erp.example.org/"), 7, login},
        {hook("http://hidden@127.0.0.1/"), 7, login},
        {hook("https://127.0.0.1:hidden@example.org"), 7, login},
        {hook("http://erp.example.org/hidden"), 7, "without encryption; write https://"},
        {hook("http://127.0.0.1.example.org"), 7, ""},
        {hook("ftp://hidden.example.org/"), 7, address},
        {hook("hidden.example.org"), 7, address},
        {hook("https://a b/hidden"), 7, address},
        {hook("https://127.0.0.1\\\\hidden"), 7, address},
        {hook("https://a/\\nhidden"), 7, address},
        {hook("https:///hidden"), 7, "names no receiver"},
        {hook("https://:443/hidden"), 7, "names no receiver"},
        {hook("https://a", "secret = \"hidden\""), 9, "name that as secret_file"},
        {hook("https://a", "send = \"weeks\""), 9, "known are \"events\", \"hours\""},
        {hook("https://a", "send = 3"), 9, ""},
        {hook("https://a", "csv = true"), 9, "sends \"hours\" or \"days\""},
        {hook("https://a", "send = \"days\"\nkinds = \"gap\""), 10, "sends \"events\""},
        {hook("https://a", "utl = 1"), 9, "unknown key \"utl\""},
        {hook("https://a") + hook("https://b"), 9, "has the name of another one"},
        {"[[webhook]]\nurl = \"https://a\"\nsecret_file = \"b\"", 5, "has no name"},
        {"[[webhook]]\nname = \"a\"\nsecret_file = \"b\"", 5, "\"a\" has no url"},
        {"[[webhook]]\nname = \"a\"\nurl = \"https://b\"", 5, "\"a\" has no secret_file"},
        {"[[webhook]]\nname = \"a/b\"", 6, "cannot be used"},
        {"[webhook]\nname = \"a\"", 5, "webhooks are written as [[webhook]] tables"},
    };
    for (const Case& each : cases) {
        const std::string error = error_of(each.text);
        EXPECT_THAT(error, StartsWith("\"/places/vca.toml\" line " + std::to_string(each.line)))
            << each.text;
        EXPECT_THAT(error, HasSubstr(each.says)) << each.text;
        EXPECT_THAT(error, Not(HasSubstr("hidden"))) << "there may be a secret in it";
    }
}

TEST(WebhookOptions, AreNotTooMany) {
    std::string text;
    for (std::size_t i = 0; i < host::kMostWebhooks; ++i)
        text += "[[webhook]]\nname = \"w" + std::to_string(i) +
                "\"\nurl = \"https://a\"\nsecret_file = \"b\"\n";
    EXPECT_EQ(error_of(text), "");
    EXPECT_THAT(error_of(text + hook("https://a")), HasSubstr("a place can have 16"));
}

}  // namespace
