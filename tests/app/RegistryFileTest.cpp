/*
 * Parses registry exports given as text and checks what can be read from them. A test builds a
 * TRegistryFile with Parse or Load, opens a key with OpenKeyReadOnly and then reads values by
 * name, since reads answer for the key that was opened. Key paths are asked for without the
 * HKEY_LOCAL_MACHINE root that the export writes in front.
 */
#include "RegistryFile.h"

#include <gtest/gtest.h>

namespace {

// Both keys hold an ApplicatieDirectory, so a read that strays outside the opened key shows up as
// /verkeerd. Blob runs over two lines by its closing backslash, and Pad after it must still be
// found.
const char* kExport = "Windows Registry Editor Version 5.00\r\n"
                      "\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\r\n"
                      "\"ApplicatieDirectory\"=\"C:\\\\Fenlo \\\"oud\\\"\"\r\n"
                      "\"Versie\"=dword:0000004a\r\n"
                      "\"Blob\"=hex:01,02,\\\r\n"
                      "  03,04\r\n"
                      "\"Pad\"=hex(2):2f,00,73,00,00,00\r\n"
                      "\"Weg\"=-\r\n"
                      "\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Ander]\r\n"
                      "\"ApplicatieDirectory\"=\"/verkeerd\"\r\n";

TEST(RegistryFile, ReadsTextValuesOfTheOpenedKey) {
    TRegistryFile reg = TRegistryFile::Parse(kExport);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Kolvar\\FENLOCS"));
    EXPECT_EQ(reg.ReadString("ApplicatieDirectory"), "C:\\Fenlo \"oud\"");
    EXPECT_EQ(reg.ReadString("applicatiedirectory"), "C:\\Fenlo \"oud\"");
    EXPECT_EQ(reg.ReadString("Pad"), "/s"); // expandable text
    EXPECT_EQ(reg.ReadString("Ontbreekt"), "");
    // A minus sign in place of data marks a value to delete, so the entry leaves no value behind.
    EXPECT_FALSE(reg.ValueExists("Weg"));
}

TEST(RegistryFile, ValueOfAnotherTypeRaises) {
    TRegistryFile reg = TRegistryFile::Parse(kExport);
    // The path differs from the export in case only and must still match.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\kolvar\\fenlocs"));
    EXPECT_THROW(reg.ReadString("Versie"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Blob"), ERegistryException);
}

TEST(RegistryFile, MissingKeyOrFileOpensNothing) {
    TRegistryFile reg = TRegistryFile::Parse(kExport);
    // FENLO is only the beginning of FENLOCS; a key opens on its whole name.
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software\\Kolvar\\FENLO"));
    EXPECT_EQ(reg.ReadString("ApplicatieDirectory"), "");
    TRegistryFile none = TRegistryFile::Load("/nonexistent/registry.reg");
    EXPECT_FALSE(none.OpenKeyReadOnly("\\Software\\Kolvar\\FENLOCS"));
}

TEST(RegistryFile, Reads32BitViewOfA64BitExport) {
    TRegistryFile reg =
        TRegistryFile::Parse("Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Kolvar\\FENLOCS]\n"
                             "\"ApplicatieDirectory\"=\"D:\\\\Fenlo32\"\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kolvar\\FENLOCS]\n"
                             "\"ApplicatieDirectory\"=\"D:\\\\Fenlo64\"\n");
    // The plain path is asked for while both views are present, and the value under WOW6432Node
    // must win.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Kolvar\\FENLOCS"));
    EXPECT_EQ(reg.ReadString("ApplicatieDirectory"), "D:\\Fenlo32");
}

TEST(RegistryFile, ReadsUtf16ExportFromWindows) {
    std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n"
                          u"[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\r\n"
                          u"\"ApplicatieDirectory\"=\"/srv/dierenarts/Fenlo é\"\r\n";
    // The byte order mark FF FE comes first, then each character with its low byte first. The é,
    // E9 00 in the export, must be read back as UTF-8, C3 A9.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    TRegistryFile reg = TRegistryFile::Parse(bytes);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Kolvar\\FENLOCS"));
    EXPECT_EQ(reg.ReadString("ApplicatieDirectory"), "/srv/dierenarts/Fenlo \xC3\xA9");
}

TEST(RegistryFile, DefaultPathFollowsEnvironment) {
    // Cleared first so that a value inherited from the caller's environment does not decide the
    // outcome.
    unsetenv("KOLVAR_REGISTRY");
    EXPECT_EQ(TRegistryFile::DefaultPath(), "/etc/kolvar/registry.reg");
    setenv("KOLVAR_REGISTRY", "/tmp/x.reg", 1);
    EXPECT_EQ(TRegistryFile::DefaultPath(), "/tmp/x.reg");
    unsetenv("KOLVAR_REGISTRY");
}

} // namespace
