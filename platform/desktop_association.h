// The association of .atr and .xfd with VELTOR on a freedesktop.org desktop
// (GNOME, KDE, Xfce and the others that follow its standards), for the
// current user:
//   $XDG_DATA_HOME/mime/packages/veltor.xml    the MIME type (shared-mime-info)
//   $XDG_DATA_HOME/applications/veltor.desktop the desktop entry
//   $XDG_DATA_HOME/icons/hicolor/NxN/apps/veltor.png
// and VELTOR as the type's default handler (`xdg-mime default`, which
// writes $XDG_CONFIG_HOME/mimeapps.list). The desktop's own tools do the
// rest: update-mime-database, update-desktop-database, xdg-mime. The same
// files installed for all users (the package, under $XDG_DATA_DIRS) count
// as the association too, though only the user's own can be removed here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace veltor {

inline constexpr char kImageMimeType[] = "application/x-atari-disk-image";
inline constexpr char kDesktopEntryName[] = "veltor.desktop";

struct IconPng {
  int size;
  const unsigned char* bytes;
  size_t length;
};
// The program icon at the usual sizes (16 to 256), as PNG files.
const std::vector<IconPng>& ProgramIconPngs();

// The MIME package: the type, its globs and the ATR header's magic.
std::string MimePackageXml();
// The desktop entry that opens an image with `programPath`.
std::string DesktopEntryText(const std::string& programPath);
// `path` as one argument of a desktop entry's Exec key (quoted when needed,
// and escaped for the key's string value).
std::string DesktopExecArgument(const std::string& path);

class XdgAssociation : public FileAssociation {
 public:
  // The folders from the environment: XDG_DATA_HOME (else ~/.local/share)
  // and XDG_CONFIG_HOME (else ~/.config). Without either, nothing works.
  XdgAssociation();
  XdgAssociation(std::string dataHome, std::string configHome);

  AssociationState Query(const std::string& programPath) override;
  bool Register(const std::string& programPath) override;
  bool Unregister() override;

  const std::string& DataHome() const { return dataHome_; }

 private:
  std::string PackagePath() const;
  std::string EntryPath() const;
  std::string IconPath(int size) const;
  // The program our desktop entry starts; empty when there is none.
  std::string EntryProgram() const;
  // The state when only the shared data folders (XDG_DATA_DIRS: what a
  // package installed for all users) can hold our association.
  AssociationState SystemWideState(const std::string& programPath) const;
  // Drops our type's default from the user's mimeapps.list files.
  bool ForgetDefault();

  std::string dataHome_;
  std::string configHome_;
};

}  // namespace veltor
