#pragma once
// The main window of QvnLoc: five trees of the loaded database (all items,
// unfilled, unfinalized, undubbed, search results) coloured by translation
// state, the source and target editors of the selected item, the overview
// of its nine languages, and the commands Open, Import, Save, Delete,
// Languages, Search, the two spreadsheet exports and the word count.
// Main thread only.

#include <QMainWindow>

#include <string>

#include "filer.h"
#include "locdb.h"

class LangDialog;
class LoadDialog;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class SaveDialog;
class SearchDialog;

class MainWindow : public QMainWindow {
public:
    // gameFolder: the folder QvnLoc lives in (the game folder).
    explicit MainWindow(std::string gameFolder);
    ~MainWindow() override;

    CLocDB& Database() { return db_; }
    void ActOpen();
    void ActMerge();
    void ActSave();
    void ActDelete();
    void ActSelectLanguages();
    void ActSearch();
    void ActSheet(bool dialogs);
    void ActWordCount();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // One editing side: the source or the target language.
    struct Side {
        int language = 0;
        QWidget* panel = nullptr;
        QLabel* title = nullptr;
        QPlainTextEdit* text = nullptr;
        QPlainTextEdit* comment = nullptr;
        QCheckBox* final = nullptr;
        QPushButton* ok = nullptr;
        QPushButton* cancel = nullptr;
    };
    QWidget* BuildSide(Side& side, const char* prefix, const char* title);
    void LoadSettings();
    void SaveSettings();
    void SetLanguages(int source, int target);
    void RebuildViews();
    void ClearViews();
    void BuildView(int page);
    void AddFolder(QTreeWidgetItem* parent, QTreeWidget* tree, const CLocDir& dir, const CSearchOptions& f);
    void RefreshStates();
    void RefreshStateIcons(int page);
    void ShowItem(CLocText* item);
    void ClearSelection();
    void Store(Side& side);
    void Revert(Side& side);
    void SideEdited(Side& side);
    void ExpandView(int how);
    void GoTo(const QString& key);
    bool AskSave(const char* caption, const char* question);
    void UpdateSave();
    void Publish(int page);
    QTreeWidget* ActiveTree() const;

    std::string gameFolder_;
    CLocDB db_;
    std::string dbName_;
    CLocText* selected_ = nullptr;
    CSearchOptions filters_[5];
    bool showing_ = false;  // editors are being filled: their change signals are not edits
    Side src_, trg_;

    QTabWidget* pcViews_;
    QTreeWidget* trees_[5];
    QTreeWidget* lvInfo_;
    QLabel* pnlItemID_;
    QLabel* status_[3];
    QLineEdit* goTo_;
    QAction *actOpen_, *actMerge_, *actSave_, *actDelete_, *actSelLang_, *actSearch_, *actSheet_, *actAllToExcel_,
        *actWordCount_;
    LoadDialog* load_;
    SaveDialog* save_;
    LangDialog* lang_;
    SearchDialog* search_;
};
