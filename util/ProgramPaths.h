#pragma once
// Where the program finds its driver library, its configuration, its history database and the
// user guides.
//
// A program folder the user may write to is the portable way: everything lies beside the program.
// An installed program keeps the configuration and the database in the user's own folders, and
// looks for the driver library and the guides beside itself first, then in the folders its
// installation put them in. A program counts as installed when its folder is read-only to this
// user, or when it sits in the installed layout (its desktop entry lies where the installation
// put it): a writable folder does not make /usr/bin portable for root.

#include <QString>
#include <QStringList>

// Where an installation puts what the program looks for, each relative to the program's folder.
// Empty where the installation keeps it beside the program (Windows keeps everything there).
struct InstallLayout {
    QString driverDir;     // the driver library (the simulated box's package puts it there)
    QString guideDir;      // the user guides
    QString desktopEntry;  // the desktop entry file: its presence marks an installed program

    // The layout this build installs.
    static InstallLayout ofThisBuild();
};

// The user's own folders for this program's configuration and data.
struct UserFolders {
    QString config;
    QString data;
    // The system's configuration folders for this program, most important first: where an
    // administrator puts defaults for every user (/etc/xdg/kravix-tool on Linux).
    QStringList systemConfig;

    // From the platform's standard locations (on Linux the XDG folders), for the running user.
    static UserFolders ofThisUser();
};

class ProgramPaths {
  public:
    // The pure decision: no folder is created.
    static ProgramPaths decide(const QString& programDir, const InstallLayout& layout,
                               const UserFolders& user);
    // For the running program: this build's layout and this user's folders; the configuration
    // folder is created when it is the user's own, so the configuration can be saved at close.
    static ProgramPaths forProgram(const QString& programDir);

    bool isPortable() const { return portable_; }
    const QString& programDir() const { return programDir_; }
    // Where Kravix_Tool.ini lies.
    const QString& configDir() const { return configDir_; }
    // The system-wide defaults' folders, most important first; none for a portable program,
    // which keeps to its own folder.
    const QStringList& systemConfigDirs() const { return systemConfigDirs_; }
    // Where the history database lies.
    const QString& dataDir() const { return dataDir_; }
    // The folders searched, in order.
    const QStringList& driverDirs() const { return driverDirs_; }
    const QStringList& guideDirs() const { return guideDirs_; }

    // The driver library in the first folder that holds it; when none does, its name beside the
    // program, so the load error names the place the portable way expects it.
    QString driverLibrary() const;
    // The driver library in the first folder that holds it; empty when none does.
    QString findDriverLibrary() const;
    // A library of the program's own (the signal sound's module) in the first of the driver
    // library's folders that holds it; empty when none does.
    QString findLibrary(const QString& fileName) const;
    // The guide in the first folder that holds it; when none does, the path beside the program.
    QString guide(const QString& fileName) const;

  private:
    bool portable_ = true;
    QString programDir_;
    QString configDir_;
    QString dataDir_;
    QStringList systemConfigDirs_;
    QStringList driverDirs_;
    QStringList guideDirs_;
};

// The driver library's file name on this platform ("KravixDLL" with prefix and suffix).
QString driverLibraryFileName();

// True when this process can create a file in the folder. Decided by really creating (and
// removing) one: permission bits say nothing for root or for a read-only file system.
bool canCreateFilesIn(const QString& dir);
