// Mounting the network folder: settings, the mount command and its
// credentials, the failure codes, the configuration file and the wait. A fake
// system stands in for mount.cifs; one test runs a fake mount program through
// the real process runner.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "errors/zelException.h"
#include "network/zelRede.h"
#include "platform/rtl/classes/paths.h"
#include "support/scratch.h"
#include "utils/zelUtils.h"

namespace quorvix {
namespace {

using testsupport::scratchDir;
using testsupport::writeFile;

// Returns the message of the network exception that f throws. Any other exception type passes
// through and fails the test, and when nothing is thrown the marker text shows up in the failed
// comparison.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EzelRedeException& e) {
    return e.Message();
  }
  return "<no EzelRedeException>";
}

// Records each command instead of running it, answers with the preset result, and keeps the set of
// paths that IsMountPoint reports as mounted. Tests steer it through its public members before a
// call and inspect them afterwards.
class FakeMountSystem : public TzelMountSystem {
public:
  TzelCommandResult Run(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    // What a mount program would find in its credentials file.
    for (const std::string& a : argv) {
      const std::size_t at = a.find("credentials=");
      if (at == std::string::npos) continue;
      // 12 is the length of "credentials=". In "uid=1,credentials=/t/c" the key is at 6, so the
      // value starts at 18. With no comma after it the computed length is huge, and substr stops
      // at the end of the string.
      credentialsPath = a.substr(at + 12, a.find(',', at) - at - 12);
      struct stat st;
      // Mode and content are captured during the call, because the file is gone once MapDrive
      // returns. The mask keeps the permission bits only, and -1 means the file could not be
      // examined.
      credentialsMode = ::stat(credentialsPath.c_str(), &st) == 0 ? (st.st_mode & 0777) : -1;
      std::ifstream in(credentialsPath);
      credentials.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The mount command has the form program, source, target, so index 2 is the mount point.
    // Clearing mountsOnSuccess imitates a program that reports success although the mount never
    // shows up.
    if (mountsOnSuccess && result.exitStatus == 0 && argv.size() > 2) mounted.insert(argv[2]);
    return result;
  }
  bool IsMountPoint(const std::string& path) override {
    ++probes;
    return mounted.count(path) > 0;
  }

  TzelCommandResult result;
  bool mountsOnSuccess = true;
  std::set<std::string> mounted;
  std::vector<std::vector<std::string>> calls;
  std::string credentialsPath, credentials;
  int credentialsMode = -1;
  int probes = 0;
};

// Points the process-wide drives root, application folder, network settings and mount system at a
// scratch folder and a fake for one test, then restores them. A new test that changes another
// global setting has to save and restore it here too.
class TzelRedeTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratchDir();
    // The old values must be read before the first setter below, or TearDown would put the test's
    // own values back.
    savedRoot_ = DrivesRoot();
    savedApp_ = AppFolder();
    savedSettings_ = NetworkSettings();
    SetDrivesRoot(dir_ + "drives");
    std::filesystem::create_directories(dir_ + "app");
    SetAppFolder(dir_ + "app");
    // A limit of 100 ms polled every 5 ms allows roughly twenty looks, which keeps the timeout
    // test short.
    NetworkSettings().waitTimeout = std::chrono::milliseconds(100);
    NetworkSettings().pollInterval = std::chrono::milliseconds(5);
    NetworkSettings().credentialsFolder = dir_;
    fake_ = std::make_shared<FakeMountSystem>();
    // The fixture keeps its own reference, so tests can read the recorded calls while the code
    // under test uses the same object.
    SetMountSystem(fake_);
  }
  void TearDown() override {
    // Null selects the real process runner again, which the real-runner tests below also use.
    SetMountSystem(nullptr);
    NetworkSettings() = savedSettings_;
    SetAppFolder(savedApp_);
    SetDrivesRoot(savedRoot_);
  }

  // The letter is used as given. Mount points are created with an upper-case letter, so callers
  // pass 'Z' even when the setting is "z".
  std::string mountPoint(char letter) const { return dir_ + "drives/" + letter; }
  // Each call replaces the whole file, so a key left out of the argument is absent and does not
  // keep its earlier value.
  void config(const std::string& rede) {
    writeFile(dir_ + "app/nfeconfig.ini", "[REDE]\r\n" + rede);
  }

  std::string dir_, savedRoot_, savedApp_;
  TzelNetworkSettings savedSettings_;
  std::shared_ptr<FakeMountSystem> fake_;
};

TEST_F(TzelRedeTest, Setters) {
  TzelRede r;
  EXPECT_EQ(r.Diretorio(), "");
  // Exactly one trailing backslash is dropped: a path ending in two keeps one, and a path without
  // any is stored unchanged.
  struct Case {
    std::string in, stored;
  } dirs[] = {{"\\\\srv\\dados\\", "\\\\srv\\dados"},
              {"\\\\srv\\dados\\\\", "\\\\srv\\dados\\"},
              {"\\\\srv\\dados", "\\\\srv\\dados"},
              {"", ""}};
  for (const Case& c : dirs) {
    r.SetDiretorio(c.in);
    EXPECT_EQ(r.Diretorio(), c.stored);
  }
  r.SetUnidade("Z");
  EXPECT_EQ(r.Unidade(), "Z");
  // A refused value leaves the earlier letter in place, as the next check shows.
  EXPECT_EQ(messageOf([&] { r.SetUnidade("Z:"); }),
            "Informe somente uma letra para mapear a unidade.");
  EXPECT_EQ(r.Unidade(), "Z");
  // The setter accepts an empty letter; it is CheckSettings that later reports it as missing.
  r.SetUnidade("");
  EXPECT_EQ(r.Unidade(), "");
  r.SetUsuario(" u ");
  r.SetSenha(" s ");
  EXPECT_EQ(r.Usuario(), " u ");
  EXPECT_EQ(r.Senha(), " s ");
}

TEST_F(TzelRedeTest, CheckSettings) {
  TzelRede r;
  // The letter is checked before the folder, so with both missing only the letter is reported.
  EXPECT_EQ(messageOf([&] { r.CheckSettings(); }), "A unidade nao foi informada.");
  r.SetDiretorio("\\\\srv\\dados");
  EXPECT_EQ(messageOf([&] { r.CheckSettings(); }), "A unidade nao foi informada.");
  r.SetUnidade("z");
  r.SetDiretorio("");
  EXPECT_EQ(messageOf([&] { r.CheckSettings(); }), "O caminho da rede nao foi informado.");
  // Mapping and unmapping both run the same check first, so incomplete settings never reach the
  // mount system.
  EXPECT_EQ(messageOf([&] { r.MapDrive(); }), "O caminho da rede nao foi informado.");
  EXPECT_EQ(messageOf([&] { r.UnmapDrive(); }), "O caminho da rede nao foi informado.");
  EXPECT_TRUE(fake_->calls.empty());
}

TEST_F(TzelRedeTest, MountsWithCredentialsFileThatIsRemovedAfter) {
  TzelRede r;
  r.SetUnidade("z");
  r.SetDiretorio("\\\\servidor\\dados\\nfse\\");
  r.SetUsuario("EMPRESA\\joao");
  // The comma matters: it separates mount options, so this password could not be passed inside the
  // -o argument and has to travel in the credentials file.
  r.SetSenha("s3cr3t,pass");
  r.MapDrive();
  ASSERT_EQ(fake_->calls.size(), 1u);
  const std::vector<std::string>& argv = fake_->calls[0];
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[0], "mount.cifs");
  // Backslashes become slashes and the trailing one is gone, giving the form mount.cifs expects.
  EXPECT_EQ(argv[1], "//servidor/dados/nfse");
  EXPECT_EQ(argv[2], mountPoint('Z'));
  EXPECT_EQ(argv[3], "-o");
  EXPECT_EQ(argv[4], "uid=" + std::to_string(::getuid()) + ",gid=" + std::to_string(::getgid()) +
                         ",credentials=" + fake_->credentialsPath);
  // Other processes on the machine can read a command line, so the password must not appear in any
  // argument.
  for (const std::string& a : argv) EXPECT_EQ(a.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(fake_->credentialsMode, 0600);
  // The user EMPRESA\joao is split at the backslash into separate domain and username entries.
  EXPECT_EQ(fake_->credentials, "username=joao\npassword=s3cr3t,pass\ndomain=EMPRESA\n");
  EXPECT_EQ(fake_->credentialsPath.rfind(dir_, 0), 0u);
  // The checks above use the fake's copy; by now the file itself must have been deleted.
  EXPECT_FALSE(std::filesystem::exists(fake_->credentialsPath));
  EXPECT_TRUE(std::filesystem::is_directory(mountPoint('Z')));
  EXPECT_TRUE(r.IsDriveMapped());
}

TEST_F(TzelRedeTest, WithoutBothUserAndPasswordUsesTheRunningUsersTicket) {
  // User only, password only and neither: all three fall back to Kerberos, since a credentials
  // file needs both.
  const std::pair<std::string, std::string> cases[] = {{"joao", ""}, {"", "senha"}, {"", ""}};
  for (const auto& [user, password] : cases) {
    // Without clearing the mounted set, the second round would be refused with error 1202, because
    // its mount point would still be in use.
    fake_->calls.clear();
    fake_->mounted.clear();
    TzelRede r;
    r.SetUnidade("Y");
    r.SetDiretorio("//srv/share");
    r.SetUsuario(user);
    r.SetSenha(password);
    r.MapDrive();
    ASSERT_EQ(fake_->calls.size(), 1u);
    const std::string& options = fake_->calls[0][4];
    EXPECT_NE(options.find("sec=krb5,cruid=" + std::to_string(::getuid())), std::string::npos);
    EXPECT_EQ(options.find("credentials="), std::string::npos);
    EXPECT_EQ(options.find("senha"), std::string::npos);
  }
}

TEST_F(TzelRedeTest, FailuresMapOntoTheConnectionCodes) {
  // The number in "mount error(N)" picks the code, and known texts without a number are matched by
  // wording. Credentials matter too: error 13 becomes 1326 when they were given and 5 when not.
  // For anything else the number is kept, as with 22, or else the exit status, as with 4, followed
  // by the first line of output. With no output at all, the text is built from the exit status.
  struct Case {
    int exitStatus;
    std::string output;
    bool credentials;
    std::string message;
  } cases[] = {
      {32, "mount error(13): Permission denied\n", true, "Error 1326 Usuario ou Senha incorretos."},
      {32, "mount error(13): Permission denied\n", false, "Error 5 Acesso Negado."},
      {32, "mount error(1): Operation not permitted\n", true, "Error 5 Acesso Negado."},
      {32, "mount error(126): Required key not available\n", false,
       "Error 1326 Usuario ou Senha incorretos."},
      {32, "mount error(2): No such file or directory\n", true,
       "Error 53 Caminho n\xE3o encontrado ou inv\xE1lido ou computador da rede desligado."},
      {32, "mount error(112): Host is down\n", true,
       "Error 53 Caminho n\xE3o encontrado ou inv\xE1lido ou computador da rede desligado."},
      {1, "mount error: could not resolve address for srv: Unknown error\n", true,
       "Error 53 Caminho n\xE3o encontrado ou inv\xE1lido ou computador da rede desligado."},
      {32, "mount error(16): Device or resource busy\n", true,
       "Error 1202 Um mapeamento com esta letra j\xE1 existe."},
      {32, "mount error(101): Network is unreachable\n", true,
       "Error 2138 Rede n\xE3o encontrada ou fora do ar."},
      {32, "mount error(19): No such device\n", true,
       "Error 66 Tipo de dispositivo local ou recurso inv\xE1lido."},
      {1, "mount.cifs: permission denied: no match for /mnt found in /etc/fstab\n", true,
       "Error 5 Acesso Negado."},
      // Anything else keeps its own code and the system's text.
      {32, "mount error(22): Invalid argument\n", true, "Error 22 Invalid argument"},
      {4, "something odd happened\nsecond line\n", true, "Error 4 something odd happened"},
      {9, "", true, "Error 9 mount.cifs exit status 9"},
  };
  for (const Case& c : cases) {
    fake_->result = {c.exitStatus, 0, c.output};
    TzelRede r;
    r.SetUnidade("Z");
    r.SetDiretorio("\\\\srv\\dados");
    if (c.credentials) {
      r.SetUsuario("u");
      r.SetSenha("p");
    }
    EXPECT_EQ(messageOf([&] { r.MapDrive(); }), c.message) << c.output;
    // The fake adds a mount only on exit status 0, so after each failure the drive must still
    // count as unmapped.
    EXPECT_FALSE(r.IsDriveMapped());
  }
}

TEST_F(TzelRedeTest, RefusesBeforeRunningAnything) {
  // The letters "1" and "." pass the setter, which only limits the length, and are refused when
  // mapping. A folder needs two leading separators, a server and a share. The line break in the
  // last password would start a second username line in the credentials file, so it is refused as
  // a wrong password.
  struct Case {
    std::string letter, folder, user, password;
    std::string message;
  } cases[] = {
      {"1", "\\\\srv\\dados", "", "",
       "Error 1200 Letra atribu\xED" "da a unidade j\xE1 \xE9 reservada ou inv\xE1lida."},
      {".", "\\\\srv\\dados", "", "",
       "Error 1200 Letra atribu\xED" "da a unidade j\xE1 \xE9 reservada ou inv\xE1lida."},
      {"Z", "C:\\dados", "", "", "Error 1203 Rede ou caminho n\xE3o encontrado ou inv\xE1lido."},
      {"Z", "\\\\srv", "", "", "Error 1203 Rede ou caminho n\xE3o encontrado ou inv\xE1lido."},
      {"Z", "\\\\\\share", "", "", "Error 1203 Rede ou caminho n\xE3o encontrado ou inv\xE1lido."},
      {"Z", "-o\\x", "", "", "Error 1203 Rede ou caminho n\xE3o encontrado ou inv\xE1lido."},
      {"Z", "\\\\srv\\dados", "u", "p\nusername=root",
       "Error 1326 Usuario ou Senha incorretos."},
  };
  for (const Case& c : cases) {
    TzelRede r;
    r.SetUnidade(c.letter);
    r.SetDiretorio(c.folder);
    r.SetUsuario(c.user);
    r.SetSenha(c.password);
    EXPECT_EQ(messageOf([&] { r.MapDrive(); }), c.message) << c.letter << " " << c.folder;
  }
  // All these refusals must come before any command is run.
  EXPECT_TRUE(fake_->calls.empty());
  // The mount point in use already.
  fake_->mounted.insert(mountPoint('Z'));
  TzelRede r;
  r.SetUnidade("Z");
  r.SetDiretorio("\\\\srv\\dados");
  // The mount point is probed first, so an existing mount is reported without calling the mount
  // program.
  EXPECT_EQ(messageOf([&] { r.MapDrive(); }), "Error 1202 Um mapeamento com esta letra j\xE1 existe.");
  EXPECT_TRUE(fake_->calls.empty());
}

TEST_F(TzelRedeTest, UnmapDetachesTheMountPointIgnoringTheResult) {
  // A non-zero status here proves that UnmapDrive ignores the outcome of umount.
  fake_->result = {32, 0, "umount: not mounted"};
  TzelRede r;
  r.SetUnidade("q");
  r.SetDiretorio("\\\\srv\\dados");
  EXPECT_NO_THROW(r.UnmapDrive());
  ASSERT_EQ(fake_->calls.size(), 1u);
  // The -l flag detaches the mount point at once, even while files below it are still open.
  EXPECT_EQ(fake_->calls[0], (std::vector<std::string>{"umount", "-l", mountPoint('Q')}));
}

TEST_F(TzelRedeTest, LoadConfig) {
  TzelRede r;
  r.SetUnidade("A");
  r.LoadConfig();  // no file: nothing changes
  EXPECT_EQ(r.Unidade(), "A");
  // Loaded values follow the same rules as the setters: the trailing backslash is dropped, and a
  // letter such as "Z:" is refused further down.
  config("DIRETORIO=\\\\srv\\dados\\\r\nUNIDADE=z\r\nUSUARIO=joao\r\nSENHA=segredo\r\n");
  r.LoadConfig();
  EXPECT_EQ(r.Diretorio(), "\\\\srv\\dados");
  EXPECT_EQ(r.Unidade(), "z");
  EXPECT_EQ(r.Usuario(), "joao");
  EXPECT_EQ(r.Senha(), "segredo");
  config("UNIDADE=Z:\r\n");
  EXPECT_EQ(messageOf([&] { r.LoadConfig(); }), "Informe somente uma letra para mapear a unidade.");
  // A missing file is accepted silently, but a missing application folder raises its own exception
  // type.
  std::filesystem::remove_all(dir_ + "app");
  EXPECT_THROW(r.LoadConfig(), EzelDirNotFoundException);
}

TEST_F(TzelRedeTest, WaitDoesNothingWithoutConfigurationOrWhenMounted) {
  InstallNetworkDriveWait();
  WaitForNetworkDrive();  // no nfeconfig.ini
  config("UNIDADE=Z\r\n");
  WaitForNetworkDrive();  // no folder
  config("DIRETORIO=\\\\srv\\dados\r\n");
  WaitForNetworkDrive();  // no letter
  config("DIRETORIO=\\\\srv\\dados\r\nUNIDADE=Z\r\n");
  // Folder and letter are both configured now, so only this existing mount keeps the wait from
  // running the mount command.
  fake_->mounted.insert(mountPoint('Z'));
  WaitForNetworkDrive();  // already there
  EXPECT_TRUE(fake_->calls.empty());
}

TEST_F(TzelRedeTest, WaitMountsAndReturnsOnceTheMountIsThere) {
  InstallNetworkDriveWait();
  config("DIRETORIO=\\\\srv\\dados\r\nUNIDADE=Z\r\n");
  WaitForNetworkDrive();
  // The fake marks the path as mounted during the call, so the wait ends without a second attempt.
  EXPECT_EQ(fake_->calls.size(), 1u);
  EXPECT_TRUE(fake_->mounted.count(mountPoint('Z')));
}

TEST_F(TzelRedeTest, ConcurrentWaitsMountOnceAndDriveNamesResolveBelowTheMount) {
  InstallNetworkDriveWait();
  config("DIRETORIO=\\\\srv\\dados\r\nUNIDADE=z\r\n");
  // Both threads find the drive missing or being mounted; whichever comes second must see the
  // first one's mount and not start another.
  std::thread other([] { WaitForNetworkDrive(); });
  WaitForNetworkDrive();
  // The join has to come before the fake's members are read, as they have no lock of their own.
  other.join();
  EXPECT_EQ(fake_->calls.size(), 1u);
  // The lower-case letter in the path leads to the upper-case mount folder, and the remaining
  // backslashes become slashes.
  EXPECT_EQ(ResolvePath("z:\\notas\\2026.txt"), mountPoint('Z') + "/notas/2026.txt");
}

TEST_F(TzelRedeTest, WaitEndsWithTimeoutWhenTheMountNeverAppears) {
  InstallNetworkDriveWait();
  config("DIRETORIO=\\\\srv\\dados\r\nUNIDADE=Z\r\n");
  // The command succeeds but the path never becomes a mount point, so the wait polls until the 100
  // ms limit set by the fixture. The message text says 30s whatever the limit is.
  fake_->mountsOnSuccess = false;
  EXPECT_EQ(messageOf([] { WaitForNetworkDrive(); }),
            "Timeout(30s)! A conex\xE3o de rede ainda n\xE3o foi reestabelecida.");
  EXPECT_GT(fake_->probes, 2);  // it kept looking
}

TEST_F(TzelRedeTest, WaitPassesMountErrorsOnAndListsWaitToo) {
  InstallNetworkDriveWait();
  config("DIRETORIO=\\\\srv\\dados\r\nUNIDADE=Z\r\n");
  fake_->result = {32, 0, "mount error(13): Permission denied"};
  EXPECT_EQ(messageOf([] { WaitForNetworkDrive(); }), "Error 5 Acesso Negado.");
  TzelStringList list;
  // Saving a list waits for the drive before it opens the file, so a failed mount leaves no file
  // behind.
  EXPECT_EQ(messageOf([&] { list.SaveToFile(dir_ + "x.txt"); }), "Error 5 Acesso Negado.");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "x.txt"));
  // The configuration is read again for each wait, so the new content changes the error.
  config("UNIDADE=Z:\r\n");
  EXPECT_EQ(messageOf([&] { list.LoadFromFile(dir_ + "x.txt"); }),
            "Informe somente uma letra para mapear a unidade.");
}

// The real runner with a fake mount program: no shell between us and it, the
// arguments arrive as given, the credentials file is private and goes away.
TEST_F(TzelRedeTest, RealRunnerWithFakeMountProgram) {
  SetMountSystem(nullptr);
  const std::string log = dir_ + "mount.log";
  const std::string script = dir_ + "fake-mount";
  // The script logs each argument in brackets on its own line, takes the credentials path from its
  // fourth argument, the option string, and logs that file's mode and content. It then fails as
  // mount.cifs would, with the message on standard error.
  writeFile(script,
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + log + "'; done\n"
            "cred=$(printf '%s' \"$4\" | sed -n 's/.*credentials=\\([^,]*\\).*/\\1/p')\n"
            "stat -c 'mode=%a' \"$cred\" >> '" + log + "'\n"
            "cat \"$cred\" >> '" + log + "'\n"
            "echo 'mount error(13): Permission denied' >&2\n"
            "exit 32\n");
  ::chmod(script.c_str(), 0755);
  NetworkSettings().mountProgram = script;
  TzelRede r;
  r.SetUnidade("Z");
  // A shell would split this name at the space and the semicolon and run the part in $(...); the
  // log must show it as one unchanged argument.
  r.SetDiretorio("\\\\srv\\a share;$(touch x)");
  r.SetUsuario("joao");
  r.SetSenha("p'a\"ss $word");
  // Error 13 was written to standard error and credentials were given, so 1326 shows that the
  // runner captures that stream as well.
  EXPECT_EQ(messageOf([&] { r.MapDrive(); }), "Error 1326 Usuario ou Senha incorretos.");
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[//srv/a share;$(touch x)]\n[" + mountPoint('Z') + "]\n[-o]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("mode=600\nusername=joao\npassword=p'a\"ss $word\n"), std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "x"));
  // The credentials file must be gone after a failed mount too, not just after a successful one.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find("quorvix-cred-"), std::string::npos);

  // A program that cannot be started is reported with the system's own error number, 2 for a
  // missing file, and its path.
  NetworkSettings().mountProgram = dir_ + "no-such-program";
  EXPECT_EQ(messageOf([&] { r.MapDrive(); }),
            "Error 2 N\xE3o foi poss\xEDvel executar " + dir_ + "no-such-program: No such file or directory");
}

TEST_F(TzelRedeTest, StuckMountProgramIsKilled) {
  SetMountSystem(nullptr);
  const std::string script = dir_ + "stuck-mount";
  // exec replaces the shell with sleep, so killing the started process ends the sleep itself and
  // leaves no child running.
  writeFile(script, "#!/bin/sh\nexec sleep 30\n");
  ::chmod(script.c_str(), 0755);
  NetworkSettings().mountProgram = script;
  // The 200 ms limit is far below the 30 s sleep. A command stopped this way is reported like an
  // unreachable host, as error 53.
  NetworkSettings().commandTimeout = std::chrono::milliseconds(200);
  TzelRede r;
  r.SetUnidade("Z");
  r.SetDiretorio("\\\\srv\\dados");
  EXPECT_EQ(messageOf([&] { r.MapDrive(); }),
            "Error 53 Caminho n\xE3o encontrado ou inv\xE1lido ou computador da rede desligado.");
}

TEST(TzelPosixMountSystem, MountPoints) {
  TzelPosixMountSystem system;
  EXPECT_TRUE(system.IsMountPoint("/proc"));
  // A path inside a mounted file system is not a mount point itself, and a path that does not
  // exist gives false instead of an exception.
  EXPECT_FALSE(system.IsMountPoint("/proc/self"));
  EXPECT_FALSE(system.IsMountPoint("/nonexistent/mount/point"));
  // Both output streams arrive in one string in the order written, next to the plain exit status.
  const TzelCommandResult r = system.Run({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(r.exitStatus, 3);
  EXPECT_EQ(r.output, "out\nerr\n");
}

// A real share on this machine, when the environment names one:
// QUORVIX_TEST_CIFS_SHARE=//127.0.0.1/share, QUORVIX_TEST_CIFS_USER and
// QUORVIX_TEST_CIFS_PASSWORD.
TEST_F(TzelRedeTest, RealShare) {
  const char* share = std::getenv("QUORVIX_TEST_CIFS_SHARE");
  if (!share || !*share)
    GTEST_SKIP() << "no share to mount: set QUORVIX_TEST_CIFS_SHARE (and _USER, _PASSWORD) to a "
                    "CIFS share this machine can mount";
  std::ifstream filesystems("/proc/filesystems");
  const std::string known((std::istreambuf_iterator<char>(filesystems)),
                          std::istreambuf_iterator<char>());
  // Without cifs in the kernel's list the mount could not work, so the test is skipped and does
  // not fail.
  if (known.find("cifs") == std::string::npos)
    GTEST_SKIP() << "this kernel offers no cifs file system";
  // The fixture installed the fake, so the real runner has to be selected before mapping.
  SetMountSystem(nullptr);
  TzelRede r;
  r.SetUnidade("R");
  r.SetDiretorio(share);
  if (const char* u = std::getenv("QUORVIX_TEST_CIFS_USER")) r.SetUsuario(u);
  if (const char* p = std::getenv("QUORVIX_TEST_CIFS_PASSWORD")) r.SetSenha(p);
  r.MapDrive();
  EXPECT_TRUE(r.IsDriveMapped());
  // UnmapDrive reports no failure itself, so only the check after it shows whether the share was
  // really detached.
  r.UnmapDrive();
  EXPECT_FALSE(r.IsDriveMapped());
}

}  // namespace
}  // namespace quorvix
