// What veltor-cli prints for --help and on a usage error or a failure.
#include "cli/usage.h"

#include <cstdio>

namespace veltor::cli {

namespace {

constexpr const char* kUsageText =
    "usage: veltor-cli [--solid] [--read-only] [--yes] IMAGE COMMAND [ARGS]\n"
    "       veltor-cli [--solid] [--read-only] [--yes] COMMAND IMAGE [ARGS]\n"
    "       veltor-cli scan [--json] [--files] [--dupes] [--jobs N] [--dat FILE] PATH...\n"
    "\n"
    "IMAGE is an Atari disk image (.atr or .xfd). Commands:\n"
    "  ls [--dir A/B] [--json]          list a directory: its rows, then the status\n"
    "  get [--dir A/B] [--text] NAME HOSTFILE\n"
    "                                   copy a file out (HOSTFILE - is standard\n"
    "                                   output; a folder takes the file's name;\n"
    "                                   anything else must be a regular file)\n"
    "  put [--dir A/B] [--replace] [--text] [--as NAME.EXT]\n"
    "      [--dos-names] HOSTFILE...\n"
    "                                   copy host files in, in the order given;\n"
    "                                   pipes and FIFOs are read to their end,\n"
    "                                   devices are refused; HOSTFILE - is\n"
    "                                   standard input (with --as)\n"
    "  rm [--dir A/B] NAME...           delete files and empty subdirectories\n"
    "  mkdir [--dir A/B] NAME[.EXT]     make a subdirectory\n"
    "  ren [--dir A/B] NAME NEWNAME     rename a file or subdirectory\n"
    "  vtoc                             show the VTOC dump\n"
    "  protect on|off                   switch the ATR write-protect flag\n"
    "  info [--dir A/B] NAME            a file's size and sectors; the segments,\n"
    "                                   run and init addresses of a binary load file\n"
    "  new --format F [--sectors N] [--force]\n"
    "                                   make a formatted, empty image (see Formats)\n"
    "  check [--fix]                    check every chain against the VTOC; --fix\n"
    "                                   copies the image to IMAGE.bak, then rebuilds\n"
    "                                   the bitmap and free counters from the chains\n"
    "                                   (it never changes file data or entries,\n"
    "                                   and frees nothing while a chain is damaged)\n"
    "  extract [--text] DIR             write every file into the folder DIR,\n"
    "                                   subdirectories as folders; sectors that\n"
    "                                   entries share are written once, and a\n"
    "                                   failed host write stops it\n"
    "  pack DIR IMAGE --format F [--sectors N] [--force] [--text] [--dos-names]\n"
    "                                   make a new image from the folder tree DIR\n"
    "\n"
    "scan reads every image under each PATH (a file, or a folder: its .atr and\n"
    ".xfd files in any case, recursively, in name order) read-only, without a\n"
    "lock or a question, and prints one record per image in path order:\n"
    "container, geometry, layout, write-protect flag, DOS (DOS 2.0S, DOS 2.5,\n"
    "MyDOS or foreign), free sectors, files and subdirectories, the check's\n"
    "verdict (clean, damaged, foreign, unreadable) with the first problem, and\n"
    "the file's CRC32, MD5 and SHA-1.\n"
    "  --json        JSON Lines, one object per image (fields in the README)\n"
    "  --files       also every file: path, size, sectors and SHA-1\n"
    "  --dupes       at the end: images with the same SHA-1, and with --files\n"
    "                files with the same content\n"
    "  --jobs N      images read at once (default: one per CPU); the output\n"
    "                is the same for every N\n"
    "  --dat FILE    name each image after the entry of a Logiqx XML\n"
    "                catalogue whose hashes match, or \"unknown\"\n"
    "scan exits 0 when every image is clean, 1 when any is damaged, foreign or\n"
    "unreadable (or the catalogue can't be read), 2 on a usage error.\n"
    "\n"
    "NAME is written as the listing shows it, NAME.EXT: up to 8 characters, a\n"
    "dot, up to 3 characters. --dir names subdirectories the same way, joined\n"
    "by '/'. New names (mkdir, ren) are turned into capitals. get and rm take\n"
    "Atari wildcards: '?' is any one character, '*' the rest of the name or\n"
    "extension (*.COM, GAME?.*, *.* for every file); with a wildcard, get's\n"
    "HOSTFILE must be a folder (two files of one host name become NAME.EXT and\n"
    "NAME (2).EXT), and rm deletes only files. A NAME that a listed entry has\n"
    "exactly, '?' or '*' included, means that entry.\n"
    "\n"
    "Formats (new, pack):\n"
    "  sd   DOS 2.0S single density, 720 sectors of 128 bytes, 707 free\n"
    "  ed   DOS 2.5 enhanced density, 1040 sectors of 128 bytes, 1010 free\n"
    "  dd   double density, 720 sectors of 256 bytes, 707 free\n"
    "  big  large volume, --sectors N (1041 to 65535) of 256 bytes, 16-bit links,\n"
    "       the VTOC type MyDOS gives it ($03, and one more per further bitmap page)\n"
    "The image's kind comes from its name (.atr or .xfd; XFD holds sd, ed, dd).\n"
    "Subdirectories need a format other than ed. The boot sectors stay empty.\n"
    "\n"
    "Text (--text): get and extract turn the Atari end of line $9B into LF and\n"
    "$7F into TAB; put and pack turn LF, and CR LF, into $9B and TAB into $7F;\n"
    "other bytes, a lone CR too, pass unchanged. Without --text every byte\n"
    "passes unchanged.\n"
    "\n"
    "Options:\n"
    "  --solid       delete solidly: zero the freed sectors, compact the directory\n"
    "  --read-only   open the image read-only; changing commands then fail\n"
    "  --yes         answer Yes/OK to every question (otherwise: change nothing)\n"
    "  --replace     put: replace a file of the same Atari name (otherwise put\n"
    "                fails and changes nothing)\n"
    "  --as NAME.EXT put: store the one HOSTFILE under this Atari name\n"
    "  --force       new, pack: replace an existing IMAGE (never while another\n"
    "                program has it open)\n"
    "  --dos-names   put, pack: give each file a name DOS 2.0S can open by name:\n"
    "                letters and digits only, a letter first (the other\n"
    "                characters are left out, a leading digit gets an A in\n"
    "                front; a name two files would share gets a number: NAME1)\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done, 1 the operation failed (check: damage found; extract,\n"
    "pack: something was skipped), 2 usage error.\n";

}  // namespace

int Usage(const std::string& problem) {
  std::fprintf(stderr, "veltor-cli: %s\n", problem.c_str());
  std::fputs("Try 'veltor-cli --help' for more information.\n", stderr);
  return kUsage;
}

int Fail(const std::string& problem) {
  std::fprintf(stderr, "veltor-cli: %s\n", problem.c_str());
  return kFailed;
}

int ShowHelp() {
  std::fputs(kUsageText, stdout);
  return kDone;
}

}  // namespace veltor::cli
