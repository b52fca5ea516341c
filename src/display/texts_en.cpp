// The station's texts in English (--lang en). Each takes no more cells than the Japanese text
// at its place; some are padded with spaces so that a coloured band keeps its length.
#include "display/texts.h"

namespace {
// Scramble runs at compile time and leaves the closing 0 as it is. "S" is 53h; 53h - D3h wraps to
// 80h, and TextUtf8 gets 53h back by adding D3h, again within one byte. A byte equal to the addend
// would turn into 0 and cut the text short, so it stops the build. The results are named objects
// because the table below stores pointers into them, which have to last for the whole run.
constexpr auto StoredRefusal1 = Scramble("Settings file (STV_CONF.DAT): call sign not usable!!");
// Pieces 2 and 3 close round the credit to make one sentence; the space at the end here parts it
// from the words before.
constexpr auto StoredRefusal2 = Scramble("This call sign is ");
// No space in front, since the 's has to touch the credit.
constexpr auto StoredRefusal3 = Scramble("'s made-up test station.");
// The closing space is for the credit, which comes between this piece and the next.
constexpr auto StoredRefusal4 = Scramble("Put your call sign on line 2 in capitals and start ");
// Opens with a space for the same reason.
constexpr auto StoredRefusal5 = Scramble(" again.");
}  // namespace

using enum TextId;

// Entry i has to be the text of TextId i, since TextUtf8 looks up by position and ignores id.
// Conversions must match the Japanese entry in type and order, because ScreenText hands out either
// one for the same call. Widths count after formatting: "A%+5d" with -12 gives "A  -12", six cells
// like the Japanese "%5d ". SavedNotice's wording is 13 cells shorter than SavingNotice's, and its
// closing spaces cover the difference. Message0 to Message4 end without a reset, so their colour
// stays on until one is written.
constexpr TextTable EnglishTexts = {{
    {HelpTitle, "\x1b[46mSSTV send/receive program TEVANO.EXE Ver1.0a"},
    {HelpModeKey, "  f･1  Next mode\n\r"},
    // f･4 and f･5 share a line, so that SPACE has one of its own.
    {HelpSlowerKey, "  f･4/f･5  Scan slower/faster\n\r"},
    {HelpFasterKey, "  SPACE  Receive standby\n\r"},
    {HelpSyncKey, "  f･6  Sync ON/OFF\n\r"},
    {HelpSaveKey, "  f･8  Save the picture\n\r"},
    {HelpComposeKey, "  f･9  Compose\n\r"},
    {HelpSendKey, "  f･10 Send picture\n\r"},
    {HelpViewKey, "  HOME_CLR View received\n\r"},
    {HelpAdjustKeys, "  ←→ Line adj\n\r"},
    {HelpQuitKeys, "  ^Q or ESC  Quit\n\r"},
    {HelpDisplayLead, "\n  Screen "},
    {HelpDisplayName, "PC-9821 256 colours (R:8 G:8 B:4)"},
    {HelpDisplayEnd, "."},
    {HitAnyKey, "HIT ANY KEY"},

    {Message0, "\x1b[7;31mError 0: cannot create the file"},
    {Message1, "\x1b[7;31mError 1: no picture files"},
    {Message2, "\x1b[7;31mError 2: out of memory"},
    {Message3, "\x1b[7;31mError 3: faulty file"},
    {Message4, "\x1b[7;32mError 4: the disk is full"},
    {Message5, "\x1b[7;36mSave the picture on the screen? Yes:RET  No:any other key\x1b[m"},
    {Message6, "\x1b[7;36mQuit? Yes:RET  No:any other key\x1b[m"},
    {Message7, "\x1b[7;36mDelete the file of the picture shown? Yes:Y  No:any other key\x1b[m"},
    {Message8, "\x1b[7;35mThe file is deleted"},
    {Message9, "\x1b[7;36mWrite this to stv_time.dat? Yes:RET  No:any other key\x1b[m"},
    {Message10, "\x1b[7;36mSend the picture shown in %s? Yes:RET  No:any other key\x1b[m"},

    {LabelSlower, "Slower"},
    {LabelFaster, "Faster"},
    {LabelSync, " Sync "},
    {LabelSave, " Save "},
    {LabelCompose, " Edit "},
    {LabelSend, " Send "},
    // A for the line adjustment, L for the line period in milliseconds.
    {LineAdjustField, "\x1b[7mA%+5d"},
    {LinePeriodField, "\x1b[7mL%3lu.%1lu"},

    {StoppedPrompt, "\x1b[7;36mStopped   SPACE: to receive standby  \x1b[m"},
    {TransmitStandbyPrompt, "\x1b[7;33mReady to send  f･10:send  SPACE: to receive standby \x1b[m"},
    {SendingNotice, "\x1b[5;7;36m  Sending picture \x1b[m"},
    {SavingNotice, "\x1b[5;7;36mSaving the picture as [%s]\x1b[m"},
    {SavedNotice, "\x1b[7;36mSaved as [%s]\x1b[m                      "},
    {SaveNoticeEnd, "%.0s                                             "},
    {NoCallSignNotice, "\x1b[7;31mNo call sign  put it on line 2 of stv_conf.dat"},
    {InputLostNotice, "\x1b[7;31mAudio input lost  going on silent\x1b[m"},
    {SendStoppedKeyed, "\x1b[7;31mSending stopped  the transmitter may still be keyed"},
    {SendStoppedLost, "\x1b[7;31mSending stopped  PTT control or audio output lost"},

    {StartWaitPrompt, "\x1b[7;36m  Waiting  SP:start now  \x1b[m"},
    {StartWaitAvtPrompt, "\x1b[7;36m  Waiting  SP:seek sync  RET:start now  \x1b[m"},
    {SyncSearchPrompt, "\x1b[7;33m  Seeking sync  SP:start \x1b[m"},
    {SyncFoundNotice, "\x1b[7;36m  Syncs found Mode:%s  \x1b[m"},
    {VisFoundNotice, "\x1b[7;36m  VIS found   "},
    {VisUnknownMode, "Unknown mode\x1b[m"},
    {VisModeNotice, "Mode:%s %d  \x1b[m"},

    {ComposeMenu,
     "\x1b[7;32m   f･1:write text   f･10:send   HOME_CLR:choose file   ESC:end composing     "
     "\x1b[m"},
    {RangePrompt,
     "\x1b[7;5;33m  Choose the range to send  (SHIFT+)←→↑↓:move  RET:take it  ESC:other file  "
     "\x1b[7;32m"},
    {PlacingNotice, "Placing "},
    {LoadingNotice, "Loading "},
    {FileListHeading, "\x1b[32;7m%s: pick a picture   Cancel:ESC\x1b[m"},
    {FileListSend, "Send"},
    {FileListView, "View"},
    {ViewerPrompt, "\x1b[7;32m    Choose again:RET  End:ESC "},
    {ViewerDeleteHint, " Del:f･10"},
    {DeleteFailed, "\x1b[7;31mError: could not delete the file"},
    {TextWritingMenu,
     "\x1b[7;32m  f･1:text colour  f･2:background  f･10:send  cursor keys:move  ESC:end text "
     "\x1b[m"},

    {ModeListHeading, "\x1b[32;7mChoose a mode  RET:take  ESC:cancel\x1b[m"},
    {HelpModeKeys, "  f･1  Next mode  f･2  Mode list\n\r"},

    {ClockTitle, "\nTimer clock error\n"},
    {ClockAbout,
     "\n\nThis measures roughly how far off the timer clock runs and writes a\n"
     "template of the clock adjustment file.\n"},
    {ClockExact,
     "For exact timing, correct the file's numbers by hand afterwards\n"
     "(stv_time.dat).\n\n\n"},
    {ClockMeasuring, "\x1b[5;7;36m  Measuring the clock error, about one minute  \x1b[m"},
    {ClockNoError, "No clock error was found.\n"},
    {ClockError, "\nThe clock error is about %d ppm.\n"},
    {SettingsFaulty, "Settings file (STV_CONF.DAT) is faulty!!"},
    {CallSignFaulty, "Put your station's call sign there in capitals.\n"},
    {ColourLevelFaulty, "Bad colour level!!"},
    {TimingFaulty, "Timing file (STV_TIME.DAT) is faulty!!"},

    {Refusal1, StoredRefusal1.bytes},
    {Refusal2, StoredRefusal2.bytes},
    {Refusal3, StoredRefusal3.bytes},
    {Refusal4, StoredRefusal4.bytes},
    {Refusal5, StoredRefusal5.bytes},
}};
// A missing entry moves the later ones up, and a swap puts two ids in the wrong place: with
// HelpModeKey and HelpSlowerKey exchanged, table[1].id is 2 instead of 1. Without this check the
// program would still build and show the wrong texts. Conversions and widths are not compared
// here.
static_assert(TableIsComplete(EnglishTexts), "a text is missing or out of order");
