#pragma once
// Mounting the network folder of nfeconfig.ini (section REDE) at the local
// name of its drive letter. A drive letter X stands for the mount point
// <drives root>/X (DrivesRoot(): $QUORVIX_DRIVES, default /mnt/quorvix), so
// names written X:\dir\file resolve below the mounted share. Mounting runs
// mount.cifs without a shell; user and password travel in a credentials file
// readable only by this process's user and removed right after, never on a
// command line or in a message. Without both user and password the running
// user's Kerberos ticket is used (sec=krb5).

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/classes/object.h"

namespace quorvix {

struct TzelCommandResult {
  int exitStatus = 0;    // 128 + signal for a killed program; -1 when it did not start
  int startError = 0;    // errno when it did not start
  std::string output;    // what it wrote to stdout and stderr (bounded)
  bool timedOut = false; // killed after NetworkSettings().commandTimeout
};

// What mounting needs from the system; tests put a fake in its place.
class TzelMountSystem {
public:
  virtual ~TzelMountSystem() = default;
  // Runs argv[0] with the arguments, without a shell, and waits for it.
  virtual TzelCommandResult Run(const std::vector<std::string>& argv) = 0;
  // True when path is the mount point of a mounted file system.
  virtual bool IsMountPoint(const std::string& path) = 0;
};

// The real one: posix_spawn (a name without '/' is looked up in PATH, then in
// /usr/sbin and /sbin) and /proc/self/mountinfo.
class TzelPosixMountSystem final : public TzelMountSystem {
public:
  TzelCommandResult Run(const std::vector<std::string>& argv) override;
  bool IsMountPoint(const std::string& path) override;
};

struct TzelNetworkSettings {
  std::string mountProgram = "mount.cifs";  // $QUORVIX_MOUNT_CIFS
  std::string umountProgram = "umount";     // $QUORVIX_UMOUNT
  // How long the wait gives a new mount to appear, and how often it looks.
  std::chrono::milliseconds waitTimeout{30000};
  std::chrono::milliseconds pollInterval{50};
  // A mount or unmount program still running after this is killed.
  std::chrono::milliseconds commandTimeout{60000};
  // Folder of the short-lived credentials files: $XDG_RUNTIME_DIR, else /tmp.
  std::string credentialsFolder;
};

// Module-wide; set before use, not synchronised with running mounts.
TzelNetworkSettings& NetworkSettings();
std::shared_ptr<TzelMountSystem> MountSystem();
// nullptr restores the real one.
void SetMountSystem(std::shared_ptr<TzelMountSystem> system);

// The message of a connection failure code, or '' when the table has none.
std::string RedeErrorMessage(int code);

class TzelRede : public TObject {
  QUORVIX_CLASS(TzelRede, TObject)
public:
  TzelRede() = default;

  virtual const std::string& Diretorio() const noexcept { return diretorio_; }
  virtual const std::string& Senha() const noexcept { return senha_; }
  virtual const std::string& Unidade() const noexcept { return unidade_; }
  virtual const std::string& Usuario() const noexcept { return usuario_; }
  // One trailing delimiter is dropped.
  virtual void SetDiretorio(std::string_view value);
  // More than one character: EzelRedeException "Informe somente uma letra
  // para mapear a unidade.".
  virtual void SetUnidade(std::string_view value);
  virtual void SetUsuario(std::string_view value) { usuario_ = value; }
  virtual void SetSenha(std::string_view value) { senha_ = value; }

  // EzelRedeException when Unidade, then Diretorio, is empty.
  virtual void CheckSettings() const;
  // Mounts Diretorio (\\server\share or //server/share) at MountPoint().
  // A failure raises EzelRedeException "Error <code> <message>" with the
  // codes of the connection table where one fits (5 access denied, 53 host or
  // share not found, 66 no CIFS support, 1200 unusable letter, 1202 mount
  // point in use, 1203 not a network name, 1326 wrong credentials, 2138
  // network down), otherwise the system's own error number and text.
  virtual void MapDrive();
  // Detaches the mount even while files on it are open; the result is ignored.
  virtual void UnmapDrive();
  virtual bool IsDriveMapped() const;
  // Reads section REDE of nfeconfig.ini in the application folder, when it exists.
  virtual void LoadConfig();

  // <drives root>/<upper-case letter>; '' without a letter.
  std::string MountPoint() const;

private:
  std::string diretorio_, unidade_, usuario_, senha_;
};

// What WaitForNetworkDrive (utils/zelUtils.h) does once installed: with a
// letter and a folder configured and not mounted yet, mount it and wait up to
// NetworkSettings().waitTimeout for it to appear; EzelRedeException
// "Timeout(30s)! ..." when it does not. One caller at a time per process.
void WaitForNetworkDriveNow();
// Installs WaitForNetworkDriveNow as the library's network wait. Linking
// this library installs it already; hosts call it at load to be explicit.
void InstallNetworkDriveWait();

}  // namespace quorvix
