/*
 * Turns a caught database error into a cause, and a cause into Dutch text for the user.
 * DbErrorCause weighs status codes, errno values and message fragments in a fixed order;
 * DutchCause and DutchRemedy then work from the cause alone, without the exception. What they say
 * about the lock folder is therefore looked up again at that moment, in the environment, the user
 * and group databases and the file system. DbRefusal and IsLockConflictCode stand apart from this
 * path and judge a single status code.
 */
#include "KolvarDbErrors.h"

#include "KolvarIBError.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace kolvar::isc;

namespace {

// The group that shares the engine's lock folder among the workstation's users,
// as Firebird's own installation has it.
constexpr const char* kLockGroup = "firebird";

bool Has(const EKolvarIBError& e, std::int64_t code) {
    return std::find(e.ErrorCodes.begin(), e.ErrorCodes.end(), code) != e.ErrorCodes.end();
}

bool HasOs(const EKolvarIBError& e, int err) {
    return std::find(e.OsErrors.begin(), e.OsErrors.end(), err) != e.OsErrors.end();
}

bool TextHas(const EKolvarIBError& e, const char* part) {
    return std::string(e.what()).find(part) != std::string::npos;
}

// Copies the name at once, as getpwuid may reuse its storage on the next call. An id without an
// entry is shown as its number, so 1001 gives "1001".
std::string UserName(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    const group* gr = getgrgid(gid);
    return gr ? gr->gr_name : std::to_string(gid);
}

bool InProcessGroups(gid_t gid) {
    // Checked apart, since POSIX leaves open whether getgroups includes the effective group.
    if (getegid() == gid)
        return true;
    // With size 0 getgroups only returns the count; a failure (-1) becomes an empty vector.
    std::vector<gid_t> groups(std::max(getgroups(0, nullptr), 0));
    const int n = getgroups(static_cast<int>(groups.size()), groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

// The folder and what it holds, as far as this user can see, belong to the group
// and the group may read and write them. Empty when so, else the folder's owner.
std::string FolderNotOfGroup(const std::string& folder, gid_t gid) {
    struct stat st {};
    // A folder that cannot be examined yields no complaint, so LockFolderRemedy then proposes no
    // chgrp for it.
    if (lstat(folder.c_str(), &st) != 0)
        return {};
    std::string owner = UserName(st.st_uid) + ":" + GroupName(st.st_gid);
    // The folder needs all three group bits, x included to reach the files in it: 0770 & 070 is
    // 070 and passes, 0750 gives 050 and fails.
    if (st.st_gid != gid || (st.st_mode & 070) != 070)
        return owner;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty loop instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        struct stat fs {};
        // Entries need only read and write: 0660 passes, 0640 leaves 040 and fails. Entries that
        // lstat cannot read are skipped.
        if (lstat(e.path().c_str(), &fs) == 0 && (fs.st_gid != gid || (fs.st_mode & 060) != 060))
            return owner;
    }
    return {};
}

std::string LockFolderRemedy() {
    const std::string folder = EngineLockFolder();
    const std::string user = UserName(geteuid());
    std::string text = std::string("Wie een lokale database opent, moet lid zijn van de groep ") +
                       kLockGroup + "; de map " + folder + " hoort bij die groep (rechten 0770).";
    std::vector<std::string> commands;
    bool login = false;
    const group* gr = getgrnam(kLockGroup);
    if (!gr) {
        text += std::string("\nDe groep ") + kLockGroup + " bestaat niet.";
        commands = {std::string("sudo addgroup --system ") + kLockGroup,
                    "sudo adduser " + user + " " + kLockGroup,
                    std::string("sudo chgrp -R ") + kLockGroup + " " + folder +
                        " && sudo chmod -R g+rwX " + folder};
        login = true;
    } else {
        // Copied now because FolderNotOfGroup calls getgrgid, which may overwrite what gr points
        // to; gr_mem is read before that call for the same reason.
        const gid_t gid = gr->gr_gid;
        bool listed = false;
        for (char** m = gr->gr_mem; *m && !listed; ++m)
            listed = user == *m;
        // gr_mem normally leaves out users who have the group as their primary one, so the passwd
        // entry is consulted too.
        if (const passwd* pw = getpwuid(geteuid()))
            listed = listed || pw->pw_gid == gid;
        // Listed is what the system's administration says, active what this process actually has.
        // A process keeps the groups it got at login, so a newly added user is listed but not
        // active.
        const bool active = InProcessGroups(gid);
        if (!listed && !active) {
            text += "\nGebruiker " + user + " is geen lid van de groep " + kLockGroup + ".";
            commands.push_back("sudo adduser " + user + " " + kLockGroup);
            login = true;
        } else if (!active) {
            text += "\nGebruiker " + user + " is lid van de groep " + kLockGroup +
                    ", maar dat telt pas na opnieuw aanmelden.";
            login = true;
        }
        // Independent of the membership test: a non-member facing a wrong folder gets both
        // commands.
        if (const std::string owner = FolderNotOfGroup(folder, gid); !owner.empty()) {
            text += "\nDe map " + folder + " (van " + owner +
                    ") of een bestand daarin is niet van de groep " + kLockGroup + ".";
            commands.push_back(std::string("sudo chgrp -R ") + kLockGroup + " " + folder +
                               " && sudo chmod -R g+rwX " + folder);
        }
    }
    if (!commands.empty()) {
        text += "\nLaat een beheerder uitvoeren:";
        for (const std::string& c : commands)
            text += "\n  " + c;
    }
    // Logging in again can be the whole remedy: a listed but inactive user with a correct folder
    // has no commands, hence the wording without "daarna".
    if (login)
        text += commands.empty() ? "\nMeld u af en weer aan." : "\nMeld u daarna af en weer aan.";
    return text;
}

} // namespace

std::string EngineLockFolder() {
    const char* v = std::getenv("FIREBIRD_LOCK");
    // An empty variable counts as unset.
    std::string folder = v && *v ? v : "/tmp/firebird";
    // DbErrorCause searches the engine's message for this path, and a trailing slash could spoil
    // the match. "/locks//" becomes "/locks"; a lone "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

TDbCause DbErrorCause(const std::exception& ex) {
    const auto* e = dynamic_cast<const EKolvarIBError*>(&ex);
    if (!e)
        return TDbCause::Unknown;
    // The first match wins, so the order of these tests decides when a status carries several
    // codes.
    if (Has(*e, Login))
        return TDbCause::WrongPassword;
    if (Has(*e, BadDbFormat))
        return TDbCause::NotADatabase;
    // Two engine instances cannot share a file: another program has it open.
    if (TextHas(*e, "Database already opened with engine instance") ||
        TextHas(*e, "incompatible with current"))
        return TDbCause::InUse;
    if (e->EmbeddedEngineMissing)
        return TDbCause::EngineMissing;
    // Comes before the file tests: with an I/O code also present, EACCES on the lock folder would
    // otherwise be blamed on the database file.
    if (Has(*e, SysRequest) && (HasOs(*e, EACCES) || HasOs(*e, EPERM)) &&
        TextHas(*e, EngineLockFolder().c_str()))
        return TDbCause::LockFolder;
    if (Has(*e, IoError) || Has(*e, IoOpenErr) || Has(*e, IoAccessErr)) {
        // An I/O code with none of the errno values below falls through to the later tests and may
        // end as Unknown.
        if (HasOs(*e, ENOENT) || HasOs(*e, ENOTDIR))
            return TDbCause::FileNotFound;
        if (HasOs(*e, EACCES) || HasOs(*e, EPERM) || HasOs(*e, EROFS))
            return TDbCause::NoPermission;
    }
    // A file the engine can open only for reading, on a read-only file system say.
    if (Has(*e, NoPriv) && TextHas(*e, "read-write access to database"))
        return TDbCause::NoPermission;
    // While working: the attachment is gone. Before: it never came.
    if (Has(*e, NetReadErr) || Has(*e, NetWriteErr) || Has(*e, ConnLost) ||
        Has(*e, LostDbConnection) || Has(*e, AttShutdown) || Has(*e, Shutdown) ||
        Has(*e, Cancelled))
        return TDbCause::ConnectionLost;
    // Tested after the lost connection, so NetworkError together with NetReadErr counts as
    // ConnectionLost, not as ServerUnreachable.
    if (Has(*e, NetConnectErr) || Has(*e, NetLookupErr) || Has(*e, ConnectReject) ||
        Has(*e, Unavailable) || Has(*e, NetworkError))
        return TDbCause::ServerUnreachable;
    return TDbCause::Unknown;
}

std::string DutchCause(TDbCause cause) {
    switch (cause) {
    case TDbCause::ConnectionLost:
        return "De verbinding met de database is verbroken.";
    case TDbCause::ServerUnreachable:
        return "De databaseserver is niet bereikbaar.";
    case TDbCause::FileNotFound:
        return "Het databasebestand is niet gevonden.";
    case TDbCause::NoPermission:
        return "Het programma heeft geen toegang tot het databasebestand.";
    case TDbCause::NotADatabase:
        return "Het bestand is geen Fenlo database.";
    case TDbCause::WrongPassword:
        return "De database weigert de gebruikersnaam of het wachtwoord.";
    case TDbCause::InUse:
        return "De Fenlo database is in gebruik door een ander programma.";
    case TDbCause::EngineMissing:
        return "De ingebouwde Firebird database-engine, nodig voor een lokale database, is niet "
               "ge\xC3\xAFnstalleerd.";
    case TDbCause::LockFolder:
        return "De ingebouwde Firebird database-engine mag zijn map met vergrendelbestanden " +
               EngineLockFolder() + " niet gebruiken.";
    case TDbCause::Unknown:
        break;
    }
    return {};
}

std::string DutchRemedy(TDbCause cause) {
    switch (cause) {
    case TDbCause::EngineMissing:
        return std::string("Laat een beheerder het pakket ") + kEnginePackage +
               " installeren:\n  sudo apt-get install " + kEnginePackage;
    case TDbCause::LockFolder:
        return LockFolderRemedy();
    default:
        return {};
    }
}

bool IsLockConflictCode(std::int64_t code) {
    // Narrower than RowInUse in DbRefusal: ConcurrentTransaction is missing here, so that code
    // alone does not make RetryOnLockConflict try again.
    return code == LockConflict || code == Deadlock || code == UpdateConflict;
}

TDbRefusal DbRefusal(std::int64_t code) {
    switch (code) {
    case LockConflict:
    case Deadlock:
    case UpdateConflict:
    case ConcurrentTransaction:
        return TDbRefusal::RowInUse;
    case CheckConstraint:
        return TDbRefusal::CheckConstraint;
    case ForeignKey:
    case ForeignKeyTargetDoesntExist:
        return TDbRefusal::MissingReference;
    case NotValid:
    case NotValidForVar:
        return TDbRefusal::RequiredEmpty;
    case UniqueKeyViolation:
    case NoDup:
        return TDbRefusal::DuplicateKey;
    case ArithExcept:
    case StringTruncation:
        return TDbRefusal::TooLarge;
    case Except:
        return TDbRefusal::Trigger;
    default:
        return TDbRefusal::Other;
    }
}
