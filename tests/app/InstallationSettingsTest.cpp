/*
 * Checks how the settings of an installation are found in two steps: a registry export names the
 * application folder, and fenlo.ini in that folder gives the host, the database path and the
 * server choices. The fixture gives each test a temporary folder of its own, where the test writes
 * these files before it reads them. Most tests go through ReadInstallationSettings and so cover
 * both steps; those about the rules of the ini file call ReadFenloIni directly. The remaining
 * cases fix what the fields hold when reading ends early, so that a caller can tell a missing
 * registry value from a missing folder or a missing settings file.
 */
#include "InstallationSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class InstallationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test name together keep tests that run at the same time in
        // separate processes out of each other's folder.
        root_ = fs::temp_directory_path() /
                ("inst-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and process numbers come round again, so
        // left-overs are cleared first.
        fs::remove_all(root_);
        // An output stream creates no folders; without this one WriteIni would write nothing and
        // report nothing.
        fs::create_directories(root_ / "fenlo");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The folder goes into the file as given, without escaping, so it must hold no quote or
    // backslash. The temporary stream closes at the end of its statement, so the file is complete
    // before the path is returned.
    std::string WriteRegistry(const std::string& folder) {
        std::string path = (root_ / "registry.reg").string();
        std::ofstream(path) << "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\n"
                               "\"ApplicatieDirectory\"=\""
                            << folder << "\"\n";
        return path;
    }
    void WriteIni(const std::string& body, const std::string& name = "fenlo.ini") {
        std::ofstream(root_ / "fenlo" / name) << body;
    }
    std::string Folder() const { return (root_ / "fenlo").string(); }

    fs::path root_;
};

TEST_F(InstallationSettingsTest, ReadsNetworkInstallation) {
    WriteIni("[Settings]\r\nHostName=srv\r\nDbPath=/data/fenlo\r\nHostType=htnetwork\r\n"
             "ServerPort=3051\r\nServerType=stunix\r\n");
    TInstallationSettings s;
    ReadInstallationSettings(s, WriteRegistry(Folder()));
    EXPECT_TRUE(s.DirFound);
    EXPECT_TRUE(s.DirExists);
    EXPECT_EQ(s.AppDirectory, Folder());
    EXPECT_EQ(s.HostName, "srv");
    EXPECT_EQ(s.DbPath, "/data/fenlo");
    EXPECT_EQ(s.HostType, htNetwork);
    EXPECT_EQ(s.ServerType, stUnix);
    EXPECT_EQ(s.ServerPort, 3051);
    EXPECT_TRUE(s.HasDatabaseSettings());
}

// A choice counts when the whole word matches, in upper or lower case: "HTNETWORK" does, "network"
// and "htNetwork1" fall back to htLocal. A port that is absent, empty or no number becomes 3050,
// but 0 and -7 are numbers and are kept as they are.
TEST_F(InstallationSettingsTest, ChoiceKeysAndPort) {
    struct Case {
        const char* hostType;
        const char* serverType;
        const char* port;
        THostType wantHost;
        TServerType wantServer;
        int wantPort;
    } cases[] = {
        {"HostType=htnetwork", "ServerType=stunix", "ServerPort=3051", htNetwork, stUnix, 3051},
        {"HostType=HTNETWORK", "ServerType=STUNIX", "ServerPort=", htNetwork, stUnix, 3050},
        {"HostType=htNetwork", "ServerType=unix", "ServerPort=abc", htNetwork, stWindows, 3050},
        {"HostType=network", "ServerType=stWindows", "", htLocal, stWindows, 3050},
        {"HostType=htNetwork1", "", "ServerPort=0", htLocal, stWindows, 0},
        {"HostType=", "ServerType=", "ServerPort=-7", htLocal, stWindows, -7},
        {"", "", "", htLocal, stWindows, 3050},
    };
    for (const Case& c : cases) {
        // An empty string in a case leaves a blank line here, so that key is absent, which differs
        // from a key with nothing after its equals sign.
        WriteIni(std::string("[settings]\nhostname=h\ndbpath=p\n") + c.hostType + "\n" +
                 c.serverType + "\n" + c.port + "\n");
        TInstallationSettings s;
        ReadFenloIni(s, Folder() + "/fenlo.ini");
        SCOPED_TRACE(std::string(c.hostType) + " " + c.serverType + " " + c.port);
        EXPECT_EQ(s.HostType, c.wantHost);
        EXPECT_EQ(s.ServerType, c.wantServer);
        EXPECT_EQ(s.ServerPort, c.wantPort);
    }
}

TEST_F(InstallationSettingsTest, OnlyTheSettingsSectionCounts) {
    WriteIni("[Other]\nHostName=wrong\n[Settings]\nDbPath=/db\n");
    TInstallationSettings s;
    ReadFenloIni(s, Folder() + "/fenlo.ini");
    EXPECT_EQ(s.HostName, "");
    EXPECT_EQ(s.DbPath, "/db");
    EXPECT_FALSE(s.HasDatabaseSettings()); // a local installation still needs HostName
}

TEST_F(InstallationSettingsTest, MissingRegistryValueMeansNotInstalled) {
    TInstallationSettings s;
    ReadInstallationSettings(s, WriteRegistry(""));
    EXPECT_FALSE(s.DirFound);
    EXPECT_FALSE(s.DirExists);
    // A fresh object, so that nothing from the first read can decide the second. A registry file
    // that does not exist must not raise either.
    TInstallationSettings t;
    ReadInstallationSettings(t, (root_ / "none.reg").string());
    EXPECT_FALSE(t.DirFound);
}

TEST_F(InstallationSettingsTest, MissingFolderIsFoundButNotExisting) {
    // The settings file stands in the parent of the folder the registry names, so an empty
    // HostName also shows that the parent is not searched.
    WriteIni("[Settings]\nHostName=h\nDbPath=p\n");
    TInstallationSettings s;
    ReadInstallationSettings(s, WriteRegistry(Folder() + "/weg"));
    EXPECT_TRUE(s.DirFound);
    EXPECT_FALSE(s.DirExists);
    EXPECT_EQ(s.HostName, ""); // the settings file is not read
}

TEST_F(InstallationSettingsTest, FolderWithoutSettingsFileGivesNoDatabase) {
    TInstallationSettings s;
    ReadInstallationSettings(s, WriteRegistry(Folder() + "/"));
    EXPECT_TRUE(s.DirExists);
    EXPECT_FALSE(s.HasDatabaseSettings());
    EXPECT_EQ(s.ServerPort, 3050);
}

TEST_F(InstallationSettingsTest, SettingsFileNameIgnoresCase) {
    // No fenlo.ini in lower case exists here, so on a file system that tells case apart the name
    // has to be matched without regard to case.
    WriteIni("[SETTINGS]\nHOSTNAME=h\nDBPATH=p\n", "FENLO.INI");
    TInstallationSettings s;
    ReadInstallationSettings(s, WriteRegistry(Folder()));
    EXPECT_TRUE(s.HasDatabaseSettings());
}

TEST_F(InstallationSettingsTest, RegistryValueOfWrongTypeRaisesWithFieldsSoFar) {
    std::string path = (root_ / "registry.reg").string();
    std::ofstream(path) << "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\n"
                           "\"ApplicatieDirectory\"=dword:00000001\n";
    TInstallationSettings s;
    EXPECT_THROW(ReadInstallationSettings(s, path), std::runtime_error);
    // The exception must not leave the folder marked as found.
    EXPECT_FALSE(s.DirFound);
}

} // namespace
