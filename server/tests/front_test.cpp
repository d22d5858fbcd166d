// The HTTP front driven over loopback: default page, static files, REST errors and forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "testing/server.h"

using namespace velmor::server;
using namespace velmor::testkit;
namespace fs = std::filesystem;

namespace {

// Drives the server with raw requests and compares whole replies, down to the bytes where encoding
// matters. Tests put files in the served folder with write, then send any verb and path through
// request, or a method by name through call. Expected refusals are wrapped by error_of with the
// server's own error object, so those cases are about the status, the message and the content
// type. The method table and the reply encoder are tested directly, without a request.
void write(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Builds the expected body with the server's own function, so a case only has to state the
// message.
std::string error_of(const std::string& message) {
    return error_object("error", message);
}

}  // namespace

class FrontTest : public ServerTest {};

// An unknown path is no error here: it gets status 200 and the same page as the root. The list
// includes the server's own settings file, which must not be sent out.
TEST_F(FrontTest, DefaultPageForRootAndUnknownPaths) {
    const std::string page = default_page();
    EXPECT_NE(page.find("<title>API Quorv</title>"), std::string::npos);
    EXPECT_NE(page.find("V2.02.00"), std::string::npos);
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 19);
    for (const char* path : {"/", "/nada", "/quorv", "/Conexion.ini", "/x.png"}) {
        const Reply r = server().request("GET", path);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.bytes, page) << path;
        EXPECT_EQ(r.header("Content-Type"), "text/html; charset=ISO-8859-1") << path;
    }
    // Another verb and a body make no difference outside the REST path.
    EXPECT_EQ(server().request("POST", "/", "x").bytes, page);
}

TEST_F(FrontTest, StaticFilesOnlyOfTheTableInsideTheFolder) {
    const fs::path& folder = server().folder();
    write(folder / "estilo.css", "body{}");
    // Mixed case in the name checks that the type is found for "JPG" too, and bytes that are not
    // UTF-8 check that the file goes out unchanged.
    write(folder / "img" / "Logo.JPG", "\xff\xd8jpeg");
    write(folder / "templates" / "t.html", "<p>t</p>");
    write(folder / "notas.txt", "secreto");
    const TempDir outside("outside");
    write(outside.path() / "fuera.html", "fuera");
    // The link lies inside the folder but its target does not; the case below expects the default
    // page for it.
    fs::create_symlink(outside.path() / "fuera.html", folder / "enlace.html");

    // A path may climb with ".." as long as it ends inside the folder, as /img/../estilo.css does.
    // Climbing out, plainly or percent-encoded, gives the default page, and so do the templates
    // folder in either case, a directory and a file type outside the table.
    const struct {
        const char* path;
        const char* type;  // nullptr: the default page
        const char* body;
    } cases[] = {
        {"/estilo.css", "text/css", "body{}"},
        {"/img/Logo.JPG", "image/jpeg", "\xff\xd8jpeg"},
        {"/img/../estilo.css", "text/css", "body{}"},
        {"/templates/t.html", nullptr, nullptr},
        {"/TEMPLATES/t.html", nullptr, nullptr},
        {"/notas.txt", nullptr, nullptr},
        {"/enlace.html", nullptr, nullptr},
        {"/../fuera.html", nullptr, nullptr},
        {"/%2e%2e/fuera.html", nullptr, nullptr},
        {"/img", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const Reply r = server().request("GET", c.path);
        EXPECT_EQ(r.status, 200) << c.path;
        // A refused file also answers 200, so only the body tells it from a served one.
        if (c.type == nullptr) {
            EXPECT_EQ(r.bytes, default_page()) << c.path;
        } else {
            EXPECT_EQ(r.header("Content-Type"), c.type) << c.path;
            EXPECT_EQ(r.bytes, c.body) << c.path;
        }
    }
    // The folder tests outside this one.
    EXPECT_EQ(static_file(folder, "/../" + outside.path().filename().string() + "/fuera.html"),
              std::nullopt);
}

TEST_F(FrontTest, RestRefusals) {
    // The verb decides the method name looked up: POST puts "update" before it, PUT "accept",
    // DELETE "cancel" and GET nothing. PUT on GetClaveAgente therefore searches for
    // acceptGetClaveAgente and fails. The later cases reach an existing method and fail on its
    // arguments: a body that is not JSON, two values for one parameter, "x" for a Boolean, and
    // text where a list of parameters belongs.
    const struct {
        const char* verb;
        const char* path;
        std::string body;
        std::string error;
    } cases[] = {
        {"POST", "/quorv/velmor/", "",
         "Invalid request format. /className/methodName and "
         "eventual parameters expected."},
        {"POST", "/quorv/velmor/Metodo", "",
         "Invalid request format. /className/methodName and "
         "eventual parameters expected."},
        {"POST", "/quorv/velmor/Otro/GetClaveAgente", client_body({"A"}),
         "Otro class not found in the server class list"},
        {"POST", "/quorv/velmor/Metodo/RevisarLineasArt", client_body({}),
         "Metodo.updateRevisarLineasArt method not found in the server method list"},
        {"GET", "/quorv/velmor/Metodo/GetClaveAgente", "",
         "Metodo.GetClaveAgente method not found in the server method list"},
        {"PUT", "/quorv/velmor/Metodo/GetClaveAgente", client_body({"A"}),
         "Metodo.acceptGetClaveAgente method not found in the server method list"},
        {"DELETE", "/quorv/velmor/Metodo/GetClaveAgente", "",
         "Metodo.cancelGetClaveAgente method not found in the server method list"},
        {"POST", "/quorv/velmor/Metodo/GetClaveAgente", "no es json",
         "Message content is not a valid JSON value."},
        {"POST", "/quorv/velmor/Metodo/GetClaveAgente", client_body({"A", "B"}),
         "Server method Metodo.updateGetClaveAgente has only 1 parameters. Too many arguments "
         "actual arguments: 2."},
        {"POST", "/quorv/velmor/Metodo/GetCCiudades", client_body({"7", "x"}),
         "Could not convert variant of type (OleStr) into type (Boolean)"},
        {"POST", "/quorv/velmor/Metodo/GetClaveAgente", R"({"_parameters":"ABC"})",
         "Could not convert variant of type (JSONObject) into type (OleStr)"},
    };
    // The content type stays text/html although the body is a JSON object.
    for (const auto& c : cases) {
        const Reply r = server().request(c.verb, c.path, c.body);
        EXPECT_EQ(r.status, 500) << c.verb << " " << c.path;
        EXPECT_EQ(r.body, error_of(c.error)) << c.verb << " " << c.path;
        EXPECT_EQ(r.header("Content-Type"), "text/html; charset=ISO-8859-1");
    }
    // The server keeps serving after every refusal.
    EXPECT_EQ(server().call("GetClaveAgente", {"x"}).status, 200);
}

TEST(MethodTable, EveryMethodHasItsBody) {
    // Walks the whole table, so a method added without a body fails here, by name.
    for (const MethodSpec& m : method_table()) {
        EXPECT_NE(m.body, nullptr) << m.full_name();
    }
}

TEST_F(FrontTest, MethodWithoutReplyTextAnswersTheResultObject) {
    // The result holds the third and fourth arguments. With only two sent, both come back as empty
    // text.
    const Reply r = server().call("GetUMV", {"A1", "0"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"result":["",""]})");
    // It connects to nothing: a missing Conexion.ini does not matter.
    fs::remove(server().folder() / "Conexion.ini");
    EXPECT_EQ(server().call("GetUMV", {"A1", "0", "e", "S"}).body, R"({"result":["e","S"]})");
}

TEST_F(FrontTest, PathSegmentsComeBeforeTheBody) {
    // The path fills the first two parameters and the body's "e" becomes the third. Were the body
    // taken first, "5" would land in third place and the result would be "5" instead of "e".
    const Reply r =
        server().request("POST", "/quorv/velmor/Metodo/GetUMV/A1/5", client_body({"e"}));
    EXPECT_EQ(r.body, R"({"result":["e",""]})");
}

TEST_F(FrontTest, EverySessionIsNewAndNamedOnesAreAnswered) {
    const Reply a = server().call("GetUMV", {});
    const Reply b = server().call("GetUMV", {});
    EXPECT_TRUE(a.header("Pragma").starts_with("dssession="));
    EXPECT_TRUE(a.header("Pragma").ends_with(",dssessionexpires=1200000"));
    EXPECT_NE(a.header("Pragma"), b.header("Pragma"));
    // This id was not handed out by the calls above, yet it is accepted and returned unchanged
    // with the expiry added.
    const Reply named = server().request("POST", "/quorv/velmor/Metodo/GetUMV", "",
                                         {{"Pragma", "dssession=123.456.789"}});
    EXPECT_EQ(named.status, 200);
    EXPECT_EQ(named.header("Pragma"), "dssession=123.456.789,dssessionexpires=1200000");
}

TEST(ReplyBody, Latin1AndCharacterReferences) {
    // The bytes C3 B1 are one character that Latin-1 has as F1. E2 82 AC is U+20AC, which Latin-1
    // lacks: plain text gets "?", while XML can keep it as the reference for 8364, its decimal
    // code.
    EXPECT_EQ(latin1_body("a\xc3\xb1\xe2\x82\xac", ReplyKind::Text), "a\xf1?");
    EXPECT_EQ(latin1_body("<a>\xc3\xb1\xe2\x82\xac</a>", ReplyKind::Xml), "<a>\xf1&#8364;</a>");
}
