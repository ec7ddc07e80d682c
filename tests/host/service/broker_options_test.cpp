// How a broker is reached: keys, files, and what is said where they do not fit.
#include "host/settings/broker_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/base/input_error.h"
#include "host/settings/service_file.h"
#include "host/settings/site_options.h"
#include "tests/host/site_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kPlace =
    "place = \"shop\"\n[[camera]]\nname = \"door\"\nscene = \"doorway\"\n[mqtt]\n";

host::ServiceMqtt read(const std::string& keys, const std::string& path = "/places/vca.toml") {
    return host::parse_service_file(kPlace + keys, path).mqtt.value();
}

std::string error_of(const std::function<void()>& work) {
    try {
        work();
    } catch (const host::InputError& error) {
        return error.what();
    }
    return "";
}

TEST(Broker, HasUsualValues) {
    const host::ServiceMqtt mqtt = read("");
    EXPECT_EQ(mqtt.broker.host, "127.0.0.1");
    EXPECT_EQ(mqtt.broker.port_or_usual(), 1883);
    EXPECT_TRUE(mqtt.home_assistant);
    EXPECT_FALSE(mqtt.allow_reset);
    EXPECT_EQ(read("tls = true").broker.port_or_usual(), 8883);
    EXPECT_EQ(read("tls = true\nport = 9").broker.port_or_usual(), 9);
    EXPECT_FALSE(host::parse_service_file("place = \"a\"\n[[camera]]\nname = \"b\"\nscene = \"c\"",
                                          "vca.toml")
                     .mqtt.has_value());
}

TEST(Broker, TakesLoginAndCertificates) {
    const host::ServiceMqtt mqtt = read(
        "host = \"broker.lan\"\nuser = \"me\"\npassword_file = \"pw\"\ntls = true\n"
        "ca_file = \"ca.pem\"\ncertificate = \"/c.pem\"\nkey = \"k.pem\"\n"
        "home_assistant = false\nallow_reset = true\n");
    EXPECT_EQ(mqtt.broker.host, "broker.lan");
    EXPECT_EQ(mqtt.broker.user, "me");
    EXPECT_EQ(mqtt.broker.password, "/places/pw");
    EXPECT_EQ(mqtt.broker.ca_file, "/places/ca.pem");
    EXPECT_EQ(mqtt.broker.certificate, "/c.pem");
    EXPECT_EQ(mqtt.broker.key, "/places/k.pem");
    EXPECT_FALSE(mqtt.home_assistant);
    EXPECT_TRUE(mqtt.allow_reset);
    EXPECT_EQ(read("user = \"me\"\npassword_file = \"credential:mqtt\"").broker.password,
              "credential:mqtt");
}

TEST(Broker, RefusesWithFileAndLine) {
    struct Case {
        std::string keys;
        int line;
        std::string says;
    };
    const Case cases[] = {
        {"hots = \"a\"", 6, "unknown key \"hots\""},
        {"host = \"\"", 6, "a name or an address"},
        {"host = \"a b\"", 6, "a name or an address"},
        {"port = 0", 6, "from 1 to 65535"},
        {"port = 65536", 6, "from 1 to 65535"},
        {"\npassword = \"secret\"", 7, "name that as password_file"},
        {"password_file = \"a\"", 5, "has a password_file and no user"},
        {"ca_file = \"a\"", 5, "need tls = true"},
        {"tls = true\nkey = \"a\"", 5, "only one of certificate and key"},
        {"tls = 1", 6, "true or false"},
        {"host = \"mqtt://me:secret@broker:1883\"", 6, "write the name alone"},
        {"host = \"me:secret@broker\"", 6, "write the name alone"},
    };
    for (const Case& each : cases) {
        const std::string error = error_of([&] { read(each.keys); });
        EXPECT_THAT(error, StartsWith("\"/places/vca.toml\" line " + std::to_string(each.line)))
            << each.keys;
        EXPECT_THAT(error, HasSubstr(each.says)) << each.keys;
        EXPECT_THAT(error, Not(HasSubstr("secret"))) << "a password is never shown";
    }
}

TEST(Broker, ACameraCannotHaveTheNameOfAnotherTopic) {
    const std::string text =
        "place = \"a\"\n[[camera]]\nname = \"occupancy\"\nscene = \"doorway\"\n";
    EXPECT_EQ(error_of([&] { host::parse_service_file(text, "vca.toml"); }), "");
    EXPECT_THAT(error_of([&] { host::parse_service_file(text + "[mqtt]\n", "vca.toml"); }),
                HasSubstr("line 2: the camera \"occupancy\" cannot have this name"));
}

TEST(Broker, ASitesFileTakesTheSame) {
    const test::SiteFile file(
        "name = \"hall\"\n[broker]\nhost = \"b\"\nuser = \"u\"\npassword_file = \"pw\"\n"
        "[[device]]\nname = \"main\"\nrole = \"master\"\nx_m = 0\ny_m = 0\nheight_mm = 3000\n");
    const host::Site site = host::read_site_file(file.path());
    EXPECT_EQ(site.broker.user, "u");
    EXPECT_THAT(site.broker.password, ::testing::EndsWith("/pw"));
    const test::SiteFile url("name = \"hall\"\n[broker]\nhost = \"mqtt://u:secret@b\"\n");
    const std::string error = error_of([&] { host::read_site_file(url.path()); });
    EXPECT_THAT(error, HasSubstr("line 3: host is an address with more than a name in it"));
    EXPECT_THAT(error, Not(HasSubstr("secret")));
}

TEST(Broker, TheCommandLineTakesNoPassword) {
    for (const char* const text : {"mqtt://u:secret@b:1883", "u:secret@b:1883", "u:secret@b"}) {
        const std::string error = error_of([&] { host::parse_broker(text); });
        EXPECT_THAT(error, HasSubstr("password_file belong into")) << text;
        EXPECT_THAT(error, Not(HasSubstr("secret")));
    }
    EXPECT_EQ(host::parse_broker("b:1").host, "b");
}

class BrokerPassword : public ::testing::Test {
  protected:
    BrokerPassword() : folder_(test::unique_path("broker")) {
        std::filesystem::create_directories(folder_);
        broker_.user = "me";
        broker_.password = (folder_ / "pw").string();
        broker_.place = "the broker";
    }
    ~BrokerPassword() override {
        ::unsetenv("CREDENTIALS_DIRECTORY");
        std::filesystem::remove_all(folder_);
    }
    void write(const std::string& text) const { std::ofstream(folder_ / "pw") << text; }

    const std::filesystem::path folder_;
    host::BrokerOptions broker_;
};

TEST_F(BrokerPassword, IsTheFirstLineOfItsFile) {
    write("se cret \nmore\n");
    const host::MqttSettings settings = host::mqtt_settings(broker_);
    EXPECT_EQ(settings.user, "me");
    EXPECT_EQ(settings.password, "se cret ");
    broker_.password.clear();
    EXPECT_EQ(host::mqtt_settings(broker_).password, "");
}

TEST_F(BrokerPassword, MayBeACredential) {
    write("secret");
    broker_.password = "credential:pw";
    EXPECT_THAT(error_of([this] { host::mqtt_settings(broker_); }),
                HasSubstr("the program was started without any"));
    ::setenv("CREDENTIALS_DIRECTORY", folder_.c_str(), 1);
    EXPECT_EQ(host::mqtt_settings(broker_).password, "secret");
    broker_.password = "credential:other";
    EXPECT_THAT(error_of([this] { host::mqtt_settings(broker_); }), HasSubstr("cannot be read"));
}

TEST_F(BrokerPassword, ThatCannotBeReadIsToldWithItsPlace) {
    EXPECT_THAT(error_of([this] { host::mqtt_settings(broker_); }),
                StartsWith("the broker: the password file \""));
    write("\n");
    EXPECT_THAT(error_of([this] { host::mqtt_settings(broker_); }), HasSubstr("is empty"));
}

}  // namespace
