// Names of temporary files in the user's temporary directory, every one remembered
// and deleted again: one by one, all at the end of the run, and at start-up the
// leftovers of earlier runs. The manager only makes names; callers create the files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TTmpsManager {
public:
  using tName = std::filesystem::path::string_type;

  TTmpsManager();
  ~TTmpsManager() = default;  // deletes no files
  TTmpsManager(const TTmpsManager&) = delete;
  TTmpsManager& operator=(const TTmpsManager&) = delete;

  // Base + DefaultBase + counter + DefaultExt; the counter starts at 1.
  std::filesystem::path GetNewTmp();
  // The number is ctx := the millisecond tick count.
  std::filesystem::path GetNewTmp(int32_t& ctx);
  void ReleaseTmp(int32_t ctx);                        // first entry with ctx
  void ReleaseTmp(const std::filesystem::path& fn);   // compared without regard to case
  void ReleaseTmps();                                  // entries stay listed
  // Deletes every Base + "~" + AppSuffix + "*.tmp", whoever made it.
  void ClearOld();

  const tName& Base() const { return FBase; }  // the directory, with its separator
  const std::string& DefaultExt() const { return FDefExt; }
  void SetDefaultExt(const std::string& v) { FDefExt = v; }
  const std::string& DefaultBase() const { return FDefBase; }
  void SetDefaultBase(const std::string& v) { FDefBase = v; }
  const std::string& AppSuffix() const { return FAppSuffix; }
  void SetAppSuffix(const std::string& Value);  // new base part, then ClearOld
  size_t Count() const { return FTmpsList.size(); }

private:
  struct tEntry {
    std::filesystem::path Name;
    int32_t Ctx;
  };
  std::filesystem::path MakeName(int64_t number) const;
  void MakeBase();
  static void DeleteIfExists(const std::filesystem::path& p);

  std::vector<tEntry> FTmpsList;
  tName FBase;
  std::string FDefExt = ".tmp";
  std::string FDefBase;
  std::string FAppSuffix = "tmp";
  int32_t FCurIndex = 1;
};

// The process-wide manager, null outside TmpsManagerUnitInit/TmpsManagerUnitFinal.
// Init creates it and (unless told otherwise) runs ClearOld; Final runs ReleaseTmps.
extern TTmpsManager* GlobalTmpsManager;
void TmpsManagerUnitInit(bool clearOld = true);
void TmpsManagerUnitFinal(bool releaseTmps = true);
