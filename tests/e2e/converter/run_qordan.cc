#include "converter/run_qordan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
  char pattern[] = "/tmp/qordan-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::string command = "rm -rf '" + path_ + "'";
  if (system(command.c_str()) != 0) {
    // Left behind under /tmp; nothing else to do.
  }
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(file(name), std::ios::binary) << bytes;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool TempDir::exists(const std::string& name) const {
  return access(file(name).c_str(), F_OK) == 0;
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Keys already in the pipe when the program starts: `input` must fit the pipe's buffer.
pid_t spawn(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
            int* input_fd, int* output_fd) {
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (input.size() > 4096 ||
      write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("input larger than a pipe holds");
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(QORDAN_PATH));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(QORDAN_PATH, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  *input_fd = in[1];
  *output_fd = out[0];
  return pid;
}

std::string read_all(int fd) {
  std::string bytes;
  char block[1 << 16];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<size_t>(got));
  return bytes;
}

std::string le(unsigned value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

}  // namespace

int wait_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult run_qordan(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& input) {
  int input_fd, output_fd;
  pid_t pid = spawn(dir, args, input, &input_fd, &output_fd);
  close(input_fd);
  std::string out = read_all(output_fd);
  close(output_fd);
  return RunResult{out, wait_status(pid)};
}

pid_t start_qordan(const std::string& dir, const std::vector<std::string>& args, int* input_fd,
                   int* output_fd) {
  return spawn(dir, args, "", input_fd, output_fd);
}

std::string today() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return std::string{static_cast<char>(local.tm_year), static_cast<char>(local.tm_mon + 1),
                     static_cast<char>(local.tm_mday)};
}

std::string dbf_bytes(const std::vector<Column>& columns, const std::vector<std::string>& records,
                      const std::string& date) {
  unsigned record_length = 1;
  for (const Column& c : columns) record_length += static_cast<unsigned>(c.length);
  std::string out = "\x03" + date + le(static_cast<unsigned>(records.size()), 4) +
                    le(32u * static_cast<unsigned>(columns.size()) + 33u, 2) +
                    le(record_length, 2) + std::string(20, '\0');
  for (const Column& c : columns) {
    std::string name = c.name;
    name.resize(11, '\0');
    int byte17 = c.type == 'C' ? c.length >> 8 : c.decimals;
    out += name + c.type + std::string(4, '\0') + static_cast<char>(c.length & 0xff) +
           static_cast<char>(byte17) + std::string(14, '\0');
  }
  out += '\x0d';
  for (const std::string& record : records) out += " " + record;
  out += '\x1a';
  return out;
}

std::string with_date(std::string table, const std::string& before, const std::string& after,
                      const std::string& date) {
  if (table.size() >= 4) {
    std::string found = table.substr(1, 3);
    if (found == before || found == after) table.replace(1, 3, date);
  }
  return table;
}
