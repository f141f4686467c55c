#pragma once
// The secondary windows of QvnLoc, each created once and reused: the load
// window (opens a database, or imports another installation's copy of it
// into the open one, showing the progress log), the save window (the save
// log), the language window and the search window with its named saved
// searches. Main thread only.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filer.h"
#include "locdb.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Shows a message box and writes its text to stderr (the log of a headless
// run). `buttons` and the result are QMessageBox::StandardButton values.
int QvnLocBox(QWidget* parent, const QString& caption, const QString& text, int icon, int buttons,
              int defaultButton = 0);

class LoadDialog : public QDialog {
public:
    // gameFolder: the folder "QUARN MAIN" stands for; "mods" is listed below it.
    LoadDialog(QWidget* parent, std::string gameFolder);

    int OpenDatabase(CLocDB* db);
    int MergeDatabase(CLocDB* main);
    std::string DatabaseName() const;
    std::string DatabasePath() const;
    // Called before a load (not a merge) empties the database: the main
    // window drops its trees, which point into it.
    std::function<void()> clearViews;

    void AddProgressLine(const std::string& line);

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void Start(CLocDB* fill, CLocDB* main, const char* title);
    void OkClicked();
    void Publish();

    std::string gameFolder_;
    QLabel* labRoot_;
    QComboBox* cmbDatabase_;
    QPlainTextEdit* memProgress_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    CLocDB* fill_ = nullptr;
    CLocDB* main_ = nullptr;
    std::unique_ptr<CLocDB> imported_;  // the other installation's copy, during a merge
    bool merging_ = false;
    int step_ = 0;
};

class SaveDialog : public QDialog {
public:
    explicit SaveDialog(QWidget* parent);
    // Saves and shows the log; returns the number of files that failed.
    int SaveDatabase(CLocDB* db);

private:
    QPlainTextEdit* memProgress_;
    QPushButton* btnOK_;
};

class LangDialog : public QDialog {
public:
    explicit LangDialog(QWidget* parent);
    // True when the user confirmed a pair other than the given one.
    bool SelectLanguages(int* source, int* target);

private:
    QComboBox* cmbSrc_;
    QComboBox* cmbTrg_;
    QPushButton* btnOK_;
};

class SearchDialog : public QDialog {
public:
    explicit SearchDialog(QWidget* parent);
    bool Execute(CLocDB* db, CSearchOptions* filter);
    void ReadControls(CSearchOptions* f) const;
    void WriteControls(const CSearchOptions& f);
    void LoadSavedSearches();
    void SaveSearch(const std::string& name);
    const std::vector<CSearchOptions>& Saved() const { return saved_; }

private:
    void SaveSearchClicked();
    void SearchChosen();

    QLineEdit *edFile_, *edID_, *edSrcText_, *edTrgText_, *edEvent_;
    QCheckBox *cbText_, *cbDlg_, *cbSubt_, *cbUndubbed_;
    QCheckBox* cbState_[5];
    QComboBox* cmbNPC_;
    QComboBox* cmbSearch_;
    std::vector<CSearchOptions> saved_;
};
