// The station's texts in Japanese, the station's own language and the default.
#include "display/texts.h"

namespace {
// Scramble works on UTF-8 bytes, not on characters: 設 is E8h A8h ADh and is stored as 15h D5h DAh,
// the last two wrapping below 0. It goes through uint8_t, so bytes above 7Fh come out the same
// whether or not char is signed. Each text has a type of its own, since N is its byte count with
// the closing 0.
constexpr auto StoredRefusal1 =
    Scramble("設定ファイル(STV_CONF.DAT)のコールサインは使用できません！！");
// Nine characters of three bytes and the closing 0 make N = 28. Japanese needs no spaces round the
// credit, so the pieces have none where they join it.
constexpr auto StoredRefusal2 = Scramble("このコールサインは");
constexpr auto StoredRefusal3 = Scramble("の試験用の架空の局名です。");
// Single bytes mix in freely: the leading 2 is 32h and is stored as 5Fh.
constexpr auto StoredRefusal4 = Scramble("2行目に貴局のコールサインを半角大文字で設定してから");
constexpr auto StoredRefusal5 = Scramble("を起動してください。");
}  // namespace

using enum TextId;

// This table sets the room for each text, so shortening one here can leave its translation too
// wide. Cells are not bytes: 掃時遅 is nine bytes of UTF-8 but six cells, and half-width ｴﾗｰ takes
// three. Spaces hold the fields at six cells: " 同期 " is 1 + 4 + 1, and "%4lu.%1lu" with 150 and 3
// gives " 150.3". "%.0s" takes the string argument and prints none of it, so both languages accept
// the same arguments. The extern declaration in texts.h is what makes the constexpr table visible
// to TextsOf.
constexpr TextTable JapaneseTexts = {{
    {HelpTitle, "\x1b[46mＳＳＴＶ送受信プログラム  TEVANO.EXE Ver1.0a"},
    {HelpModeKey, "  f･1  モード切替\n\r"},
    {HelpSlowerKey, "  f･4  走査掃引速度調整  遅く\n\r"},
    {HelpFasterKey, "  f･5  走査掃引速度調整  速く\n\r"},
    {HelpSyncKey, "  f･6  同期制御 ON/OFF\n\r"},
    {HelpSaveKey, "  f･8  表示画像データ記録\n\r"},
    {HelpComposeKey, "  f･9  送信画像作成\n\r"},
    {HelpSendKey, "  f･10 表示画像送信\n\r"},
    {HelpViewKey, "  HOME_CLR 画像データ再生\n\r"},
    {HelpAdjustKeys, "  ←→ 同期調整\n\r"},
    {HelpQuitKeys, "  ^Q or ESC  終了\n\r"},
    {HelpDisplayLead, "\n  表示は "},
    {HelpDisplayName, "ＰＣ－９８２１ 256色(R:8 G:8 B:4)"},
    {HelpDisplayEnd, " です。"},
    {HitAnyKey, "HIT ANY KEY"},

    {Message0, "\x1b[7;31mｴﾗｰ0 記録ファイルを作成できません"},
    {Message1, "\x1b[7;31mｴﾗｰ1 記録ファイルが有りません"},
    {Message2, "\x1b[7;31mｴﾗｰ2 メモリが足りません"},
    {Message3, "\x1b[7;31mｴﾗｰ3 ファイルが異常です"},
    {Message4, "\x1b[7;32mｴﾗｰ4 ディスクに空きがありません"},
    {Message5, "\x1b[7;36m現在の画面を記録しますがよろしいですか？ Yes:RET  No:その他\x1b[m"},
    {Message6, "\x1b[7;36m終了しますか？ Yes:RET  No:その他\x1b[m"},
    {Message7,
     "\x1b[7;36m現在の画面の記録FILEを消去しますがよろしいですか？ Yes:Y  No:その他\x1b[m"},
    {Message8, "\x1b[7;35m記録FILEを消去しました"},
    {Message9, "\x1b[7;36mこのデータを記録しますがよろしいですか？ Yes:RET  No:その他\x1b[m"},
    {Message10,
     "\x1b[7;36m現在表示中の画面を %s で送信しますがよろしいですか？ Yes:RET  No:その他\x1b[m"},

    {LabelSlower, "掃時遅"},
    {LabelFaster, "掃時速"},
    {LabelSync, " 同期 "},
    {LabelSave, " 記録 "},
    {LabelCompose, "画編集"},
    {LabelSend, " 送信 "},
    {LineAdjustField, "\x1b[7m%5d "},
    {LinePeriodField, "\x1b[7m%4lu.%1lu"},

    {StoppedPrompt, "\x1b[7;36m停止中   スペースキーで受信待機状態へ\x1b[m"},
    {TransmitStandbyPrompt, "\x1b[7;33m送信待機中  f･10で送信  スペースキーで受信待機状態へ\x1b[m"},
    {SendingNotice, "\x1b[5;7;36m  表示画像送信中  \x1b[m"},
    {SavingNotice, "\x1b[5;7;36mBMPファイル作成中 ファイル名[%s]\x1b[m"},
    // The notice is wiped once the file is written.
    {SavedNotice, "%.0s                                             "},
    {SaveNoticeEnd, "%.0s                                             "},
    {NoCallSignNotice, "\x1b[7;31mコールサイン未設定  stv_conf.datの2行目に設定してください"},
    {InputLostNotice, "\x1b[7;31m音声入力が途絶えました  無音で続けます\x1b[m"},
    {SendStoppedKeyed, "\x1b[7;31m送信を中止しました  送信機が送信状態のままかもしれません"},
    {SendStoppedLost, "\x1b[7;31m送信を中止しました  送信機の制御か音声出力が失われました"},

    {StartWaitPrompt, "\x1b[7;36m  開始信号待  SP:手動開始  \x1b[m"},
    {StartWaitAvtPrompt, "\x1b[7;36m  開始信号待  SP:同期検出  RET:手動開始  \x1b[m"},
    {SyncSearchPrompt, "\x1b[7;33m  同期検出中  SP:手動開始  \x1b[m"},
    {SyncFoundNotice, "\x1b[7;36m  同期信号検出 Mode:%s  \x1b[m"},
    {VisFoundNotice, "\x1b[7;36m  VIS信号検出 "},
    {VisUnknownMode, "未対応Mode  \x1b[m"},
    {VisModeNotice, "Mode:%s %d  \x1b[m"},

    {ComposeMenu,
     "\x1b[7;32m    f･1:文字書込    f･10:送信    HOME_CLR:ファイル選択    ESC:送信画作成終了    "
     "\x1b[m"},
    {RangePrompt,
     "\x1b[7;5;33m    送信範囲を指定してください  (SHIFT+)←→↑↓:移動  RET:決定  ESC:再選択     "
     "\x1b[7;32m"},
    {PlacingNotice, "表 示 中"},
    {LoadingNotice, "再 生 中"},
    {FileListHeading, "\x1b[32;7m%s画像データの選択    ｷｬﾝｾﾙ:ESC\x1b[m"},
    {FileListSend, "送信"},
    {FileListView, "再生"},
    {ViewerPrompt, "\x1b[7;32m          再選択:RET  終了:ESC"},
    {ViewerDeleteHint, "削除:f･10"},
    {DeleteFailed, "\x1b[7;31mｴﾗｰ 記録FILEを消去できませんでした"},
    {TextWritingMenu,
     "\x1b[7;32m  f･1:文字色変更  f･2:文字背景色変更  f･10:送信  ｶｰｿﾙｷｰ:移動  ESC:文字書込終了  "
     "\x1b[m"},

    {ModeListHeading, "\x1b[32;7mモードの選択    決定:RET  ｷｬﾝｾﾙ:ESC\x1b[m"},
    {HelpModeKeys, "  f･1  モード切替  f･2  モード一覧\n\r"},

    {ClockTitle, "\nクロック誤差測定機能\n"},
    {ClockAbout,
     "\n\nこの機能は９８のタイマー用クロックのおおよその誤差を測定してクロック\n"
     "調整用ファイルのひな形を作るものです。\n"},
    {ClockExact,
     "正確なクロック調整はクロック調整用ファイルの数値を手動での調整数値に\n"
     "変更してください。\n\n\n"},
    {ClockMeasuring, "\x1b[5;7;36m  クロックの誤差測定中　約１分間お待ちください  \x1b[m"},
    {ClockNoError, "クロックの誤差は検出できませんでした。\n"},
    {ClockError, "\nクロックの誤差は約 %d ppm です。\n"},
    {SettingsFaulty, "設定ファイル(STV_CONF.DAT)が異常です！！"},
    {CallSignFaulty, "貴局のコールサインを半角大文字で正確に設定してください。\n"},
    {ColourLevelFaulty, "色設定が異常です！！"},
    {TimingFaulty, "環境設定ファイル(STV_TIME.DAT)が異常です！！"},

    {Refusal1, StoredRefusal1.bytes},
    {Refusal2, StoredRefusal2.bytes},
    {Refusal3, StoredRefusal3.bytes},
    {Refusal4, StoredRefusal4.bytes},
    {Refusal5, StoredRefusal5.bytes},
}};
// The check needs the table to be constexpr. Dropping the last entry would leave {HelpTitle,
// nullptr} in its place, and either field fails the test.
static_assert(TableIsComplete(JapaneseTexts), "a text is missing or out of order");
