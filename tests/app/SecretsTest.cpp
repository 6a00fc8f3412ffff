// The database password never shows: not in an error text, a message window, the
// window's own texts, the status texts of the run, the composed database name,
// the program's output or the run's log, whether the connection works or fails.

#include "../Required.h"
#include "AppTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kSecret = "Wq7zGeheimPlum93";

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name))
            FOld = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

const char* Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Every text a widget of the application shows.
std::vector<std::string> WidgetTexts() {
    std::vector<std::string> texts;
    for (QWidget* w : QApplication::allWidgets()) {
        texts.push_back(w->windowTitle().toStdString());
        texts.push_back(w->toolTip().toStdString());
        if (auto* l = qobject_cast<QLabel*>(w))
            texts.push_back(l->text().toStdString());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts.push_back(b->text().toStdString());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            texts.push_back(e->text().toStdString());
        if (auto* t = qobject_cast<QTextEdit*>(w))
            texts.push_back(t->toPlainText().toStdString());
        if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            texts.push_back(t->toPlainText().toStdString());
    }
    return texts;
}

struct Case {
    const char* name;
    // Writes the installation's fenlo.ini; false skips the case.
    std::function<bool(TestInstallation&)> setUp;
    const char* user; // ISC_USER, or nullptr for the default account name
    bool connects;    // the connection is expected to work
};

} // namespace

TEST(Secrets, PasswordNeverShownOrWritten) {
    const Case cases[] = {
        {"embedded run",
         [](TestInstallation& i) {
             i.WriteIni("[Settings]\r\nHostName=localhost\r\nDbPath=" + i.DataDir.string() +
                        "\r\nServerType=stUnix\r\n");
             return true;
         },
         nullptr, true},
        {"wrong path",
         [](TestInstallation& i) {
             i.WriteIni("[Settings]\r\nHostName=localhost\r\nDbPath=" +
                        (i.Root / "bestaat-niet").string() + "\r\nServerType=stUnix\r\n");
             return true;
         },
         nullptr, false},
        {"host that refuses",
         [](TestInstallation& i) {
             // Nothing listens on port 1 of the loopback address.
             i.WriteIni("[Settings]\r\nHostName=127.0.0.1\r\nHostType=htNetwork\r\nServerPort=1"
                        "\r\nDbPath=" +
                        i.DataDir.string() + "\r\nServerType=stUnix\r\n");
             return true;
         },
         nullptr, false},
        {"server rejects the login",
         [](TestInstallation& i) {
             if (!Env("KOLVAR_TEST_FB_SERVER") || !Env("KOLVAR_TEST_FB_DIR"))
                 return false;
             i.WriteIni("[Settings]\r\nHostName=localhost\r\nHostType=htNetwork\r\nDbPath=" +
                        std::string(Env("KOLVAR_TEST_FB_DIR")) + "\r\nServerType=stUnix\r\n");
             return true;
         },
         "SYSDBA", false},
        {"server rejects an unknown user",
         [](TestInstallation& i) {
             if (!Env("KOLVAR_TEST_FB_SERVER") || !Env("KOLVAR_TEST_FB_DIR"))
                 return false;
             i.WriteIni("[Settings]\r\nHostName=localhost\r\nHostType=htNetwork\r\nDbPath=" +
                        std::string(Env("KOLVAR_TEST_FB_DIR")) + "\r\nServerType=stUnix\r\n");
             return true;
         },
         "GEEN_GEBRUIKER", false},
    };
    std::string notRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation inst;
        if (!c.setUp(inst)) {
            notRun += std::string(notRun.empty() ? "" : "; ") + c.name;
            continue;
        }
        ScopedEnv password("ISC_PASSWORD", kSecret);
        ScopedEnv state("XDG_STATE_HOME", (inst.Root / "state").c_str());
        std::optional<ScopedEnv> user;
        if (c.user)
            user.emplace("ISC_USER", c.user);
        ShownMessages shown;
        std::vector<std::string> texts;

        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        {
            RunAndWindow rw;
            TImportRun& run = rw.Run;
            THoofdscherm& w = rw.Window;
            run.SetSupplierLists(NoLists());
            w.OnStatus = [&texts](const std::string& t) { texts.push_back(t); };
            // The password reached the connection, so the checks below mean something.
            EXPECT_NE(std::find(run.FENLODatabase.Params.begin(), run.FENLODatabase.Params.end(),
                                std::string("password=") + kSecret),
                      run.FENLODatabase.Params.end());
            EXPECT_EQ(run.FENLODatabase.Connected(), c.connects);
            texts.push_back(run.FENLODatabase.DatabaseName);
            run.Log.EchoToTerminal = true;
            RunUntilClosed(w);
            for (const std::string& t : WidgetTexts())
                texts.push_back(t);
        }
        texts.push_back(::testing::internal::GetCapturedStdout());
        texts.push_back(::testing::internal::GetCapturedStderr());
        int logs = 0;
        std::string log;
        for (const auto& e : std::filesystem::directory_iterator(inst.Root / "state" / "kolvar")) {
            std::ifstream f(e.path());
            std::stringstream content;
            content << f.rdbuf();
            texts.push_back(content.str());
            if (e.path().extension() == ".log") {
                ++logs;
                log = texts.back();
            }
        }
        // One log; the change list beside it is read as well.
        EXPECT_EQ(logs, 1);
        // The log says which database it tried, so the check above means something.
        EXPECT_NE(log.find("Database: "), std::string::npos) << log;

        if (!c.connects) {
            ASSERT_FALSE(shown.Windows.empty());
            EXPECT_EQ(shown.Windows.back().Message, "Ik kan de Fenlo database niet openen.");
            // The server's reason is in the details, so the check below means something.
            EXPECT_NE(shown.Windows.back().Details.find("Database: "), std::string::npos);
        } else {
            EXPECT_TRUE(shown.Errors.empty());
        }
        for (const std::string& e : shown.Errors)
            texts.push_back(e);
        for (const auto& m : shown.Windows) {
            texts.push_back(m.Message);
            texts.push_back(m.Details);
        }
        for (const std::string& b : shown.Boxes)
            texts.push_back(b);
        for (const std::string& t : texts)
            EXPECT_EQ(t.find(kSecret), std::string::npos) << "password shown in: " << t;
    }
    // The rest ran; what needed the server is reported as skipped, not passed.
    if (!notRun.empty())
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback for: " + notRun);
}
