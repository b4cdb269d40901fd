#include "testsupport/FirebirdServer.h"
#include "testsupport/ChildEnd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "records/Database.h"
#include "records/SchemaUpgrade.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kServer[] = "/usr/sbin/firebird";
const char kIsql[] = "/usr/bin/isql-fb";

// A port of 127.0.0.1 that nothing listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

// The folder of the installed server: its plug-ins, character sets and messages.
std::string InstalledRoot() {
  glob_t found{};
  std::string root;
  if (::glob("/usr/lib/*/firebird/3.0/firebird.msg", 0, nullptr, &found) == 0 &&
      found.gl_pathc > 0)
    root = fs::path(found.gl_pathv[0]).parent_path().string();
  ::globfree(&found);
  return root;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for the child's end for at most `limit`; true when it ended.
bool Reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  do {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (Clock::now() < end);
  return false;
}

}  // namespace

FirebirdServer::FirebirdServer() {
  if (Prepare()) Start();
}

FirebirdServer::~FirebirdServer() { Stop(); }

std::string FirebirdServer::Location(const std::string& file) const {
  return "127.0.0.1/" + std::to_string(port_) + ":" + Path(file);
}

pid_t FirebirdServer::Spawn(const std::string& program, const std::vector<std::string>& args,
                            const std::string& output) const {
  // Everything the child needs is made before the fork: the test process has threads.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "FIREBIRD", 8) == 0 || std::strncmp(*e, "ISC_", 4) == 0) continue;
    env.emplace_back(*e);
  }
  env.push_back("FIREBIRD=" + dir_.Path());
  env.push_back("FIREBIRD_LOCK=" + dir_.File("lock"));
  env.push_back("FIREBIRD_TMP=" + dir_.File("tmp"));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The server ends with the test process, whatever way that ends.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  ::close_range(3, ~0U, 0);  // no socket or file of the test goes to the server
  ::execve(program.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

bool FirebirdServer::Prepare() {
  fbRoot_ = InstalledRoot();
  if (fbRoot_.empty() || ::access(kServer, X_OK) != 0 || ::access(kIsql, X_OK) != 0) {
    error_ = "the Firebird 3 server is not installed (scripts/install-deps)";
    return false;
  }
  std::error_code ec;
  for (const char* folder : {"lock", "tmp", "data"}) fs::create_directory(dir_.File(folder), ec);
  // The installed parts the server finds beside its configuration.
  for (const char* part : {"intl", "plugins", "UDF", "lib", "firebird.msg", "plugins.conf",
                           "fbtrace.conf"})
    if (fs::exists(fbRoot_ + "/" + part))
      fs::create_symlink(fbRoot_ + "/" + part, dir_.File(part), ec);
  std::ofstream(dir_.File("databases.conf")).flush();

  std::random_device random;
  std::ostringstream password;
  password << "srv" << std::hex << random();
  password_ = password.str();

  const std::string security = dir_.File("security3.fdb");
  {
    std::ofstream conf(dir_.File("firebird.conf"));
    conf << "RemoteBindAddress = 127.0.0.1\n"
         << "SecurityDatabase = " << security << "\n"
         << "TempDirectories = " << dir_.File("tmp") << "\n"
         << "UdfAccess = None\n";
  }
  // The security database, made by the embedded engine with the server's configuration.
  {
    std::ofstream script(dir_.File("security.sql"));
    script << "CREATE DATABASE '" << security << "';\n"
           << "CREATE USER SYSDBA PASSWORD '" << password_ << "' USING PLUGIN Srp;\n"
           << "CREATE USER " << OperatorUser() << " PASSWORD '" << OperatorPassword()
           << "' USING PLUGIN Srp;\n"
           << "COMMIT;\n";
  }
  const std::string log = dir_.File("security.log");
  const pid_t isql =
      Spawn(kIsql, {"-q", "-b", "-user", "SYSDBA", "-i", dir_.File("security.sql")}, log);
  int status = 0;
  if (!WaitForChild(isql, &status) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    error_ = "the security database of the test server cannot be made: " + ReadText(log);
    return false;
  }
  return true;
}

bool FirebirdServer::Launch() {
  {
    // The configuration names the port: rewritten whenever a new port is taken.
    std::string conf = ReadText(dir_.File("firebird.conf"));
    const std::size_t line = conf.find("RemoteServicePort");
    if (line != std::string::npos) conf.erase(line, conf.find('\n', line) + 1 - line);
    conf += "RemoteServicePort = " + std::to_string(port_) + "\n";
    std::ofstream(dir_.File("firebird.conf")) << conf;
  }
  pid_ = Spawn(kServer, {}, dir_.File("server.log"));
  if (pid_ < 0) return false;
  // A loaded machine can take a good part of a minute to start it.
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < end) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (Accepts(port_)) {
      // A port someone else took meanwhile makes the server give up at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Stop();
  return false;
}

bool FirebirdServer::Start() {
  if (fbRoot_.empty()) return false;
  if (Running()) return true;
  // After a Stop the server comes back on its port, as a restarted service does; a port
  // taken by someone else before the first start is given up for another.
  const bool first = port_ == 0;
  for (int attempt = 0; attempt < (first ? 5 : 50); ++attempt) {
    if (first) port_ = FreePort();
    if (Launch()) {
      error_.clear();
      return true;
    }
    if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error_ = "the test server does not start: " + ReadText(dir_.File("server.log"));
  return false;
}

void FirebirdServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!Reap(pid_, std::chrono::seconds(10))) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

void FirebirdServer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool FirebirdServer::CreateDatabase(const std::string& file, const std::string& tablesFile,
                                    std::string* error) {
  std::string text;
  if (!Running()) {
    text = "the test server is not running";
  } else if (!records::CreateDatabaseFile(Location(file), User(), Password(), &text)) {
    text = "cannot create " + Location(file) + ": " + text;
  } else if (!tablesFile.empty() &&
             !records::UpgradeDatabaseSchema(tablesFile, Location(file), User(), Password())) {
    text = "the schema of " + Location(file) + " cannot be built from " + tablesFile;
  }
  if (error) *error = text;
  return text.empty();
}
