/*
 * Mounts an SMB share at the folder standing for a drive letter and reports failures as
 * EzelRedeException with numbered codes. WaitForNetworkDriveNow loads the configuration into a
 * TzelRede, asks IsDriveMapped, calls MapDrive and polls until the mount shows. MapDrive turns the
 * network name into //server/share form, puts any user and password in a short-lived file, and
 * runs the mount program through the current TzelMountSystem. On failure the program's output and
 * status decide the code raised. The settings and the mount system are shared by the whole
 * process; only the mount system is guarded by a lock.
 */
#include "network/zelRede.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/inifile.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/strings.h"
#include "utils/zelUtils.h"

extern char** environ;

namespace quorvix {

namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

struct CodeMessage {
  int code;
  const char* message;
};
// Some literals are split in two because a hex escape takes every hex digit that follows: "\xEDda"
// would be read as one oversized character, while "\xED" "da" ends the escape after two digits.
constexpr CodeMessage kMessages[] = {
    {5, "Acesso Negado."},
    {53, "Caminho n\xE3o encontrado ou inv\xE1lido ou computador da rede desligado."},
    {66, "Tipo de dispositivo local ou recurso inv\xE1lido."},
    {170, "Rede congestionada."},
    {1200, "Letra atribu\xED" "da a unidade j\xE1 \xE9 reservada ou inv\xE1lida."},
    {1202, "Um mapeamento com esta letra j\xE1 existe."},
    {1203, "Rede ou caminho n\xE3o encontrado ou inv\xE1lido."},
    {1204, "Provedor n\xE3o encontrado ou inv\xE1lido."},
    {1205, "N\xE3o foi poss\xEDvel abrir o perfil."},
    {1206, "Perfil do usu\xE1rio n\xE3o encontrado ou inv\xE1lido."},
    {1208, "Ocorreu um Erro espec\xED" "fico na rede."},
    {1326, "Usuario ou Senha incorretos."},
    {2138, "Rede n\xE3o encontrada ou fora do ar."},
};

constexpr const char* kTimeout = "Timeout(30s)! A conex\xE3o de rede ainda n\xE3o foi reestabelecida.";

[[noreturn]] void raiseCode(int code, std::string_view detail = {}) {
  std::string message = RedeErrorMessage(code);
  // The table text wins over detail, and detail over strerror, so strerror is reached only for a
  // code outside the table with no detail given.
  if (message.empty()) message = detail.empty() ? std::string(std::strerror(code)) : std::string(detail);
  throw EzelRedeException("Error " + std::to_string(code) + " " + message);
}

// The failure class of an errno, as a connection-table code (or the errno itself).
int codeOfErrno(int err, bool withCredentials) {
  switch (err) {
    case EPERM:
      return 5;
    // The same refusal means a wrong login when a user and password were sent, and plain denied
    // access when they were not.
    case EACCES:
      return withCredentials ? 1326 : 5;
    case ENOKEY:
    case EKEYEXPIRED:
    case EKEYREVOKED:
    case EKEYREJECTED:
      return 1326;
    case ENOENT:
    case ENXIO:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ECONNREFUSED:
    case ETIMEDOUT:
      return 53;
    case ENETDOWN:
    case ENETUNREACH:
      return 2138;
    case EBUSY:
      return 1202;
    case ENODEV:
      return 66;
    case EAGAIN:
      return 170;
    // EIO must not pass through unchanged: its own number on Linux is 5, which the table would
    // report as denied access.
    case EIO:
    case EREMOTEIO:
      return 1208;
    default:
      return err;
  }
}

// The number in "mount error(N): ...", or 0.
int reportedErrno(const std::string& output) {
  const std::size_t at = output.find("error(");
  if (at == std::string::npos) return 0;
  int value = 0;
  for (std::size_t i = at + 6; i < output.size() && output[i] >= '0' && output[i] <= '9'; ++i) {
    value = value * 10 + (output[i] - '0');
    // Stops long before int could overflow; an absurdly long number counts as no number at all.
    if (value > 100000) return 0;
  }
  return value;
}

std::string firstLine(const std::string& output) {
  std::string line = Trim(output.substr(0, output.find('\n')));
  if (line.size() > 200) line.resize(200);
  return line;
}

// \\server\share\rest or //server/share/rest as //server/share/rest; '' otherwise.
std::string uncToCifs(std::string_view name) {
  if (name.size() < 2 || !IsPathDelimiter(name, 1) || !IsPathDelimiter(name, 2)) return {};
  std::string path(name.substr(2));
  for (char& c : path)
    if (c == '\\') c = '/';
  const std::size_t slash = path.find('/');
  // Both a server and a share are required: "//server", "//server/" and "//server//x" are all
  // refused, while "//server/share" passes.
  if (slash == 0 || slash == std::string::npos || slash + 1 >= path.size() ||
      path[slash + 1] == '/')
    return {};
  for (char c : path)
    if (static_cast<unsigned char>(c) < ' ') return {};
  std::string out("//");
  out += path;
  return out;
}

// A credentials file that exists only while the mount runs.
class CredentialsFile {
public:
  CredentialsFile(const std::string& folder, std::string_view user, std::string_view password) {
    std::string pattern = folder + "/quorvix-cred-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) {
      error_ = errno;
      return;
    }
    // Set before anything is written, so the destructor also removes a file whose writing failed;
    // it stays empty when no file was created.
    path_ = buf.data();
    std::string domain, name(user);
    // A user given as OFFICE\ana is written as username=ana and domain=OFFICE; without a backslash
    // no domain line is written.
    if (const std::size_t slash = name.find('\\'); slash != std::string::npos) {
      domain = name.substr(0, slash);
      name.erase(0, slash + 1);
    }
    std::string text = "username=" + name + "\npassword=" + std::string(password) + "\n";
    if (!domain.empty()) text += "domain=" + domain + "\n";
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) ok = false;
      else done += static_cast<std::size_t>(n);
    }
    if (!ok) error_ = errno ? errno : EIO;
    // The copy in memory goes as soon as it is on disk.
    std::fill(text.begin(), text.end(), '\0');
    if (::close(fd) != 0 && ok) error_ = errno;
  }
  ~CredentialsFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  CredentialsFile(const CredentialsFile&) = delete;
  CredentialsFile& operator=(const CredentialsFile&) = delete;

  int error() const { return error_; }
  const std::string& path() const { return path_; }

private:
  std::string path_;
  int error_ = 0;
};

std::string defaultCredentialsFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && DirectoryExists(runtime)) return runtime;
  return "/tmp";
}

// Runs once, at the first NetworkSettings() call, so later changes to the environment have no
// effect. A variable that is set but empty leaves the default in place.
TzelNetworkSettings initialSettings() {
  TzelNetworkSettings s;
  if (const char* v = std::getenv("QUORVIX_MOUNT_CIFS"); v && *v) s.mountProgram = v;
  if (const char* v = std::getenv("QUORVIX_UMOUNT"); v && *v) s.umountProgram = v;
  return s;
}

std::mutex systemLock;
// Callers hold systemLock while they use the returned reference. The object is built on first use,
// so it is ready even for calls made during static initialisation.
std::shared_ptr<TzelMountSystem>& systemStorage() {
  static std::shared_ptr<TzelMountSystem> system = std::make_shared<TzelPosixMountSystem>();
  return system;
}

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string decodeMountField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      // Turns "\040" into 0*64 + 4*8 + 0 = 32, a blank. The first digit stops at 3 because "\377"
      // is already 255, the largest byte; anything else is copied as it stands.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// Exists for the side effect of its initialiser, which registers the waiter; the comma expression
// only supplies a value to store.
const bool kInstalled = (InstallNetworkDriveWait(), true);

}  // namespace

// ---- the system ----

TzelCommandResult TzelPosixMountSystem::Run(const std::vector<std::string>& argv) {
  TzelCommandResult result;
  // The default exitStatus is 0, which means success, so each path that starts no program has to
  // set -1 itself.
  if (argv.empty()) {
    result.exitStatus = -1;
    result.startError = EINVAL;
    return result;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.exitStatus = -1;
    result.startError = errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads standard input gets end of file at once instead of waiting for someone to
  // type.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 lack the close-on-exec flag, so the program keeps descriptors 1 and 2
  // while both original pipe ends close when it starts.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc;
  if (argv[0].find('/') != std::string::npos) {
    rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  } else {
    rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    // Mount helpers live in sbin, which an ordinary user's PATH may lack.
    for (const char* dir : {"/usr/sbin/", "/sbin/"}) {
      if (rc != ENOENT) break;
      const std::string path = dir + argv[0];
      rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
    }
  }
  // The parent's write end is closed next; if it stayed open, read would never see end of file and
  // each run would last until the deadline.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    result.exitStatus = -1;
    result.startError = rc;
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + NetworkSettings().commandTimeout;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // A helper stuck on an unreachable server must not hold the caller forever.
      ::kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    pollfd pfd{pipeFds[0], POLLIN, 0};
    // Waits at most a second at a time, which also keeps a long timeout within poll's int
    // argument; a wait without data goes back to the deadline check.
    const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on past the limit so that the program never blocks on a full pipe; the surplus
    // is dropped. With 65000 bytes kept, a read of 4096 adds only 536.
    if (result.output.size() < kMaxOutput)
      result.output.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n),
                                                      kMaxOutput - result.output.size()));
  }
  ::close(pipeFds[0]);
  int status = 0;
  // Also collects a program killed at the deadline, so no zombie is left; its status then reads
  // 128 + 9 = 137.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool TzelPosixMountSystem::IsMountPoint(const std::string& path) {
  char real[PATH_MAX];
  // The kernel lists resolved paths, so symbolic links are followed first. A path that does not
  // exist is no mount point.
  if (!::realpath(path.c_str(), real)) return false;
  std::ifstream info("/proc/self/mountinfo");
  std::string line;
  while (std::getline(info, line)) {
    // id parent major:minor root mount-point ...
    std::size_t start = 0;
    // Skips four blanks to reach the fifth field: in "36 35 0:40 / /mnt/X rw" start moves to 3, 6,
    // 11 and then 13, where /mnt/X begins.
    for (int field = 0; field < 4 && start != std::string::npos; ++field) {
      start = line.find(' ', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) continue;
    const std::size_t end = line.find(' ', start);
    if (decodeMountField(std::string_view(line).substr(start, end - start)) == real) return true;
  }
  return false;
}

TzelNetworkSettings& NetworkSettings() {
  static TzelNetworkSettings settings = initialSettings();
  return settings;
}

// Returns a shared pointer, so a mount in progress keeps its system alive even if SetMountSystem
// replaces it meanwhile.
std::shared_ptr<TzelMountSystem> MountSystem() {
  std::lock_guard<std::mutex> guard(systemLock);
  return systemStorage();
}

void SetMountSystem(std::shared_ptr<TzelMountSystem> system) {
  std::lock_guard<std::mutex> guard(systemLock);
  systemStorage() = system ? std::move(system) : std::make_shared<TzelPosixMountSystem>();
}

std::string RedeErrorMessage(int code) {
  for (const CodeMessage& m : kMessages)
    if (m.code == code) return m.message;
  return {};
}

// ---- TzelRede ----

void TzelRede::SetDiretorio(std::string_view value) {
  if (!value.empty() && value.back() == '\\') value.remove_suffix(1);
  diretorio_ = value;
}

void TzelRede::SetUnidade(std::string_view value) {
  // "X:" is refused as well as longer text, and the letter set before is kept; an empty value
  // clears it.
  if (value.size() > 1)
    throw EzelRedeException(std::string("Informe somente uma letra para mapear a unidade."));
  unidade_ = value.empty() ? std::string() : std::string(1, value.front());
}

void TzelRede::CheckSettings() const {
  if (unidade_.empty()) throw EzelRedeException(std::string("A unidade nao foi informada."));
  if (diretorio_.empty())
    throw EzelRedeException(std::string("O caminho da rede nao foi informado."));
}

// The letter is upper-cased because file names here are case sensitive: n and N must lead to the
// same folder.
std::string TzelRede::MountPoint() const {
  if (unidade_.size() != 1) return {};
  return IncludeTrailingPathDelimiter(DrivesRoot()) + AnsiUpperCase(unidade_);
}

void TzelRede::MapDrive() {
  CheckSettings();
  const char letter = unidade_[0];
  // SetUnidade accepts any single character, so a digit or a sign is only turned away here.
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) raiseCode(1200);
  const std::string share = uncToCifs(diretorio_);
  if (share.empty()) raiseCode(1203);
  const std::string mountPoint = MountPoint();
  std::shared_ptr<TzelMountSystem> system = MountSystem();
  if (system->IsMountPoint(mountPoint)) raiseCode(1202);
  if (!DirectoryExists(mountPoint) && !ForceDirectories(mountPoint)) {
    // No login has been tried yet, so a refusal while creating the folder becomes code 5 and not
    // 1326; a failure that left no errno counts as refused access.
    const int err = errno ? errno : EACCES;
    raiseCode(codeOfErrno(err, false));
  }
  const TzelNetworkSettings settings = NetworkSettings();
  // A user without a password, or a password without a user, falls back to Kerberos like having
  // neither.
  const bool withCredentials = !usuario_.empty() && !senha_.empty();
  std::string options = "uid=" + std::to_string(::getuid()) + ",gid=" + std::to_string(::getgid());
  std::unique_ptr<CredentialsFile> credentials;
  if (withCredentials) {
    // A credentials file holds one value per line: a line break cannot be passed.
    if (usuario_.find_first_of("\r\n") != std::string::npos ||
        senha_.find_first_of("\r\n") != std::string::npos)
      raiseCode(1326);
    const std::string folder =
        settings.credentialsFolder.empty() ? defaultCredentialsFolder() : settings.credentialsFolder;
    // Owned by a unique_ptr so the file is removed when an exception leaves the method, and by the
    // reset after Run otherwise.
    credentials = std::make_unique<CredentialsFile>(folder, usuario_, senha_);
    if (credentials->error()) raiseCode(credentials->error());
    options += ",credentials=" + credentials->path();
  } else {
    options += ",sec=krb5,cruid=" + std::to_string(::getuid());
  }
  // Each argument is passed on its own with no shell between, so blanks or quotes in the share
  // name need no escaping.
  const TzelCommandResult r =
      system->Run({settings.mountProgram, share, mountPoint, "-o", options});
  credentials.reset();
  // Tested before the exit status, because a killed program also carries one and would be reported
  // as an ordinary failure.
  if (r.timedOut) raiseCode(53);
  if (r.exitStatus == 0) return;
  if (r.exitStatus < 0)
    raiseCode(r.startError, std::string("N\xE3o foi poss\xEDvel executar ") + settings.mountProgram +
                                ": " + std::strerror(r.startError));
  // The errno the program prints says more than its exit status: "mount error(13)" becomes 1326
  // with a login and 5 without. Without such a number the wording is searched instead.
  if (const int err = reportedErrno(r.output)) raiseCode(codeOfErrno(err, withCredentials));
  const std::string lower = LowerCase(r.output);
  if (lower.find("could not resolve address") != std::string::npos ||
      lower.find("unable to find suitable address") != std::string::npos)
    raiseCode(53);
  if (lower.find("permission denied") != std::string::npos ||
      lower.find("only root") != std::string::npos)
    raiseCode(5);
  // Last resort: exit status 32 with unknown output gives "Error 32" followed by the first output
  // line, or by the program name and status when it printed nothing.
  const std::string line = firstLine(r.output);
  raiseCode(r.exitStatus, line.empty() ? settings.mountProgram + " exit status " +
                                             std::to_string(r.exitStatus)
                                       : line);
}

void TzelRede::UnmapDrive() {
  CheckSettings();
  // Missing settings still raise, through the check above, although the outcome of the unmount
  // itself is not reported.
  const std::string mountPoint = MountPoint();
  if (mountPoint.empty()) return;
  // Lazy detach: open files on the share do not keep it mounted.
  (void)MountSystem()->Run({NetworkSettings().umountProgram, "-l", mountPoint});
}

bool TzelRede::IsDriveMapped() const {
  const std::string mountPoint = MountPoint();
  // Asks the system each time instead of remembering a MapDrive call, so a mount made by another
  // process counts too.
  return !mountPoint.empty() && MountSystem()->IsMountPoint(mountPoint);
}

void TzelRede::LoadConfig() {
  const std::string file = GetAppFolder() + "nfeconfig.ini";
  // Without the file the fields keep their values; with it, an absent key clears its field. A
  // UNIDADE of several characters raises from SetUnidade.
  if (!FileExists(file)) return;
  TIniFile ini(file);
  SetDiretorio(ini.ReadString("REDE", "DIRETORIO", ""));
  SetUnidade(ini.ReadString("REDE", "UNIDADE", ""));
  SetUsuario(ini.ReadString("REDE", "USUARIO", ""));
  SetSenha(ini.ReadString("REDE", "SENHA", ""));
}

// ---- the wait ----

void WaitForNetworkDriveNow() {
  (void)kInstalled;
  // Two callers finding the drive missing at once would both mount; the
  // second waits here and finds it mounted.
  static std::mutex waitLock;
  std::lock_guard<std::mutex> guard(waitLock);
  TzelRede rede;
  rede.LoadConfig();
  // An unconfigured drive is no error: there is nothing to wait for.
  if (rede.Unidade().empty() || rede.Diretorio().empty() || rede.IsDriveMapped()) return;
  rede.MapDrive();
  const TzelNetworkSettings settings = NetworkSettings();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Looked at before the time check, so the mount gets at least one look even with a zero
    // timeout, and one more after the last sleep.
    if (rede.IsDriveMapped()) return;
    if (std::chrono::steady_clock::now() - start >= settings.waitTimeout) break;
    std::this_thread::sleep_for(settings.pollInterval);
  }
  throw EzelRedeException(std::string(kTimeout));
}

void InstallNetworkDriveWait() { SetNetworkDriveWaiter(&WaitForNetworkDriveNow); }

}  // namespace quorvix
