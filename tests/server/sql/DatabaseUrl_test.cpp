#include "tests/server/sql/TestDatabases.h"

namespace zutools::server {
namespace {

TEST(DatabaseUrl, SqliteFiles) {
    const std::tuple<std::u16string_view, std::u16string_view, std::u16string_view> Cases[] = {
        // URL, base folder, file
        {u"sqlite3://orders.db", u"", u"orders.db"},
        {u"sqlite3://data/o.db", u"/srv/app", u"/srv/app/data/o.db"},
        {u"SQLite3:///var/o.db", u"/srv/app", u"/var/o.db"},
        {u"sqlite3://C:\\o.db", u"/srv/app", u"C:\\o.db"},
        {u"sqlite3://:memory:", u"/srv/app", u":memory:"},
        {u"sqlite3://100%25?a#b:@.db", u"", u"100%25?a#b:@.db"},
    };
    for (const auto& [Url, Base, File] : Cases) {
        const auto Parsed = ParseDatabaseUrl(Url, Base);
        EXPECT_EQ(Parsed.Engine->Words().Name, u"SQLite");
        EXPECT_EQ(Parsed.File, File);
        EXPECT_EQ(Parsed.Display(), u"sqlite3://" + std::u16string(File));
    }
}

TEST(DatabaseUrl, PostgresParts) {
    struct TRow {
        std::u16string_view Url, User, Password, Host;
        int Port;
        std::u16string_view Name, SslMode, Display;
    };
    const TRow Rows[] = {
        {u"postgresql://zu@127.0.0.1:5433/orders", u"zu", u"", u"127.0.0.1", 5433, u"orders", u"",
         u"postgresql://zu@127.0.0.1:5433/orders"},
        {u"postgresql://zu:geheim@db.example/o?sslmode=require", u"zu", u"geheim", u"db.example", 0, u"o",
         u"require", u"postgresql://zu@db.example/o"},
        {u"postgresql://z%40u:%D0%B6%2F:@@h/a%2Fb", u"z@u", u"ж/:@", u"h", 0, u"a/b", u"",
         u"postgresql://z@u@h/a/b"},
        {u"postgresql://zu@[::1]:1/o", u"zu", u"", u"::1", 1, u"o", u"", u"postgresql://zu@[::1]:1/o"},
        {u"postgresql:///o", u"", u"", u"", 0, u"o", u"", u"postgresql:///o"},
        {u"postgresql://%2Frun%2Fpg/o", u"", u"", u"/run/pg", 0, u"o", u"", u"postgresql:///run/pg/o"},
    };
    for (const TRow& Row : Rows) {
        const auto Url = ParseDatabaseUrl(Row.Url);
        EXPECT_EQ(Url.Engine->Words().Name, u"PostgreSQL");
        EXPECT_EQ(Url.User, Row.User);
        EXPECT_EQ(Url.Password, Row.Password);
        EXPECT_EQ(Url.Host, Row.Host);
        EXPECT_EQ(Url.Port, Row.Port);
        EXPECT_EQ(Url.Name, Row.Name);
        EXPECT_EQ(Url.SslMode, Row.SslMode);
        EXPECT_EQ(Url.Display(), Row.Display);
    }
}

TEST(DatabaseUrl, RefusalsTellTheFormAndKeepThePassword) {
    const std::pair<std::u16string_view, const char*> Cases[] = {
        {u"orders.db", "no \"://\""},
        {u"mysql://u:geheim@h/n", "(mysql): an unknown kind"},
        {u"sqlite3://", "the file is missing"},
        {std::u16string_view(u"sqlite3://a\0b", 13), "U+0000"},
        {u"sqlite3://a\xD800", "no valid text"},
        {u"postgresql://u:geheim@h", "name of the database is missing"},
        {u"postgresql://u:geheim@h/", "name of the database is missing"},
        {u"postgresql://u:geheim@h:0/n", "the port is no number"},
        {u"postgresql://u:geheim@h:65536/n", "the port is no number"},
        {u"postgresql://u:geheim@h:/n", "the port is no number"},
        {u"postgresql://u:geheim@::1/n", "IPv6"},
        {u"postgresql://u:geheim@[::1/n", "no \"]\""},
        {u"postgresql://u:geheim@[::1]x/n", "behind the \"]\""},
        {u"postgresql://:geheim@h/n", "the user before \"@\" is missing"},
        {u"postgresql://u:geheim%@h/n", "%25"},
        {u"postgresql://u:geheim%00@h/n", "U+0000"},
        {u"postgresql://u:geheim%FF@h/n", "UTF-8"},
        {u"postgresql://u:ge/heim@h/n", "the port is no number"},
        {u"postgresql://u/geheim@h/n", "%2F"},
        {u"postgresql://u:geheim@h/n?sslmode=maybe", "sslmode is none of"},
        {u"postgresql://u:geheim@h/n?password=geheim", "only option"},
    };
    for (const auto& [Url, Part] : Cases) {
        const std::string Text = Refusal([&, Text = Url] { (void)ParseDatabaseUrl(Text); });
        EXPECT_NE(Text.find(Part), std::string::npos) << Text;
        EXPECT_NE(Text.find("for example"), std::string::npos) << Text;
        EXPECT_EQ(Text.find("heim"), std::string::npos) << Text;
    }
}

} // namespace
} // namespace zutools::server
