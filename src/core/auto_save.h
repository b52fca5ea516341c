// The unattended station: every picture saved by itself under a name that never replaces a file,
// the reception log, and the operator's program run for every saved picture.
#pragma once
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/options.h"
#include "core/reception_log.h"

struct UnattendedSettings {
    bool auto_save = false;  // --auto-save
    int min_lines = 16;      // --min-lines: a picture cut off before this is not saved
    std::string log_path;    // --log
    std::string on_picture;  // --on-picture: the program and its own arguments
    bool Active() const { return auto_save || !log_path.empty() || !on_picture.empty(); }
};
extern UnattendedSettings Unattended;

// --fsk-id, --no-fsk-id and --cw-id into StationIds: the FSK ID is on by default in the standard
// profile, as other stations send it; the original station sends none.
void ApplyStationIdOptions(const CommandLine& cl);

// The FSK ID as part of a file name: "_" and its letters, digits and '-', '/' as '-'; "" when
// nothing of it is left. The ID comes from the air: nothing else of it reaches a name.
std::string IdNamePart(const std::string& fsk_id);
// `dir` + `base`, or with "_2", "_3" ... after it, the first for which neither the .bmp nor the
// .png exists: a picture never replaces another.
std::string FreePicturePath(const std::string& dir, const std::string& base);
// The station's name of a picture begun at `start`: MMDDHHMMSS (the seconds keep two pictures of
// one minute apart), then the FSK ID.
std::string StationPictureBase(const DateTimeRecord& start, const std::string& fsk_id);

// Saves the picture area as `path_base`.bmp and, in the standard profile, .png, without a
// question and without waiting for a key; adds the files written to `report`. A failure is told
// on the terminal and loses nothing already there.
void SavePictureSilently(const std::string& path_base, PictureReport& report);
// Starts the --on-picture program with the files as its arguments, without waiting for it.
void RunPictureProgram(const std::vector<std::string>& files);
// Tells the terminal of --on-picture programs that failed since the last call; collects them.
void CollectPicturePrograms();
// After a picture of the station: the report logged, the files saved and the program started
// as the settings ask.
void FinishUnattendedPicture(PictureReport& report, const DateTimeRecord& start);
