// Save and open dialogs that answer later, on a thread of their own: zenity found through PATH,
// run with an argument vector (never a shell). Callable from any thread; the callback runs on
// the dialog's thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DialogFileFilter {
    std::string name;    // shown to the user
    std::string pattern; // extensions without dots joined by ';' ("mid;midi"), or "*"
};

enum class DialogKind { Save, Open };

struct FileDialogRequest {
    DialogKind kind = DialogKind::Open;
    std::string title;
    std::vector<DialogFileFilter> filters;
    std::string default_location; // offered name or folder; empty for none
    bool allow_many = false;      // open dialogs only
};

// Called once per dialog with a null-terminated list of chosen paths: a null list on error
// (file_dialog_error() then says why), a list whose first entry is null on cancel. The filter
// index is -1, as zenity does not tell which filter was chosen. The list lives until the
// callback returns.
using DialogFileCallback = void (*)(void* userdata, const char* const* filelist, int filter);

// Starts the dialog and returns at once.
void show_file_dialog(const FileDialogRequest& request, DialogFileCallback callback,
                      void* userdata);

// Inside a dialog callback: why the dialog failed; empty after a choice or a cancel.
const char* file_dialog_error();

// Ends the dialogs still open (their callbacks are not called) and waits for every dialog
// thread, including callbacks that are running. Later requests are refused. Called by main
// before the program's state goes away.
void close_file_dialogs();

// "mid;midi" becomes "*.mid *.midi"; "*" stays "*".
std::string zenity_filter_patterns(std::string_view pattern);

// The whole argument vector, "zenity" first.
std::vector<std::string> zenity_arguments(const FileDialogRequest& request);

struct DialogOutcome {
    enum class Kind { Chosen, Cancelled, Failed } kind;
    std::vector<std::string> paths; // when chosen
    std::string error;              // when failed
};

// What zenity's end means: exit 0 with a path is a choice, 1 a cancel, anything else an error.
// `wait_status` is as waitpid gives it; `output` is what zenity wrote on standard output.
DialogOutcome interpret_zenity_result(int wait_status, std::string_view output, bool allow_many);
