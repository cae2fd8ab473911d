/*
 * Shows one folder at a time through a Qt file-system model that feeds two stacked views, a tree
 * for details and a list for the icon and list modes. Both views share the model and one
 * selection, so sorting and selection are handled through the tree whichever view is on top.
 * Activating a folder only calls onOpenFolder; the view moves when the owner calls showFolder,
 * which sets the root in both views. One table turns column keys into model column numbers and
 * back. FolderView::create returns this view unless setFactory has put another maker in place.
 */
#include "platform/FolderView.h"

#include "platform/MainDispatcher.h"
#include "platform/MainWindowInternal.h"
#include "platform/UiLanguage.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Platform {

namespace {

// The model's columns: 0 name, 1 size, 2 type, 3 date modified. The type
// column has no key and stays hidden once columns are set.
constexpr std::array<std::pair<const char*, int>, 3> kColumnKeys = {{
    {FolderView::kColumnName, 0},
    {FolderView::kColumnSize, 1},
    {FolderView::kColumnModified, 3},
}};
// Counts the type column too, so that setColumns also reaches the one column without a key and
// hides it.
constexpr int kModelColumns = 4;
constexpr int kSmallIconSize = 16;

// Compares the whole key text; −1 tells the callers that the key names no column.
int columnOfKey(const std::string& key)
{
    for (const auto& [name, column] : kColumnKeys)
        if (key == name)
            return column;
    return -1;
}

// The empty key stands for the type column (2) and for −1, the header's value when no section is
// sorted.
std::string keyOfColumn(int column)
{
    for (const auto& [name, index] : kColumnKeys)
        if (index == column)
            return name;
    return {};
}

// Returns a reference to one function-local object, so what setFactory assigns is what create
// later tests and calls. It is made on first use and starts empty.
FolderView::Factory& factory()
{
    static FolderView::Factory made;
    return made;
}

constexpr int kSizeColumn = 1;
constexpr int kModifiedColumn = 3;

// The file model with the files' sizes and the modified dates in the
// interface's locale: Qt's own model writes them in the desktop's, English
// under a plain C locale.
class LocalizedFileModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kModifiedColumn) {
            // The locale is built anew on each call, so text fetched after a change of the
            // interface language follows it. Only the display text differs; the model still sorts
            // by the real dates and sizes.
            const QLocale locale(QString::fromStdString(toolkitLocaleName()));
            return locale.toString(lastModified(index), QLocale::ShortFormat);
        }
        // Folders keep the model's own (empty) size.
        if (role == Qt::DisplayRole && index.column() == kSizeColumn && !isDir(index)) {
            const QLocale locale(QString::fromStdString(toolkitLocaleName()));
            return locale.formattedDataSize(size(index));
        }
        return QFileSystemModel::data(index, role);
    }
};

// Channels outside 0 to 1 are cut to the nearer end: 1.2 becomes 1.0, −0.1 becomes 0.
QColor toQColor(const ColorF& color)
{
    return QColor::fromRgbF(std::clamp(color.r, 0.0f, 1.0f), std::clamp(color.g, 0.0f, 1.0f),
                            std::clamp(color.b, 0.0f, 1.0f), std::clamp(color.a, 0.0f, 1.0f));
}

// The colour over the background by its alpha, opaque: the views draw
// selections as they are given.
QColor over(const ColorF& top, const ColorF& below)
{
    // Each channel is top × a + below × (1 − a): with a = 0.25, top 1.0 and below 0.2 it gives
    // 0.25 + 0.15 = 0.4. The alpha of the lower colour plays no part.
    const float a = std::clamp(top.a, 0.0f, 1.0f);
    return toQColor(
        {top.r * a + below.r * (1.0f - a), top.g * a + below.g * (1.0f - a), top.b * a + below.b * (1.0f - a), 1.0f});
}

// Owns everything through the container widget: the model is its child, and the layout makes both
// views its children.
class QtFolderView : public FolderView {
public:
    explicit QtFolderView(MainWindow* window)
    {
        QWidget* parent = window != nullptr ? Internal::clientWidget(*window) : nullptr;
        container_ = new QWidget(parent);
        container_->hide();
        model_ = new LocalizedFileModel(container_);
        model_->setReadOnly(true);
        // Hidden is not among the flags, so hidden entries are left out of the listing.
        model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);

        tree_ = new QTreeView;
        tree_->setModel(model_);
        // Without branch decorations or expansion the tree works as a flat table; a folder is
        // entered through the activated signal below, not unfolded in place.
        tree_->setRootIsDecorated(false);
        tree_->setItemsExpandable(false);
        tree_->setUniformRowHeights(true);
        // A stretched last section would override its own width, and getColumns would report the
        // stretched size instead of the one set.
        tree_->header()->setStretchLastSection(false);
        tree_->header()->setSectionsMovable(true);
        tree_->setSortingEnabled(true);
        tree_->sortByColumn(0, Qt::AscendingOrder);

        list_ = new QListView;
        list_->setModel(model_);
        // Has to follow both setModel calls: setModel gives a view a fresh selection model, and a
        // shared one must belong to the same model. Sharing keeps the selection when the mode
        // switches views.
        list_->setSelectionModel(tree_->selectionModel());
        list_->setResizeMode(QListView::Adjust);
        // Set explicitly, wrapping survives later changes of the view mode, so the list mode also
        // flows into further columns instead of one long one.
        list_->setWrapping(true);

        for (QAbstractItemView* view :
             {static_cast<QAbstractItemView*>(tree_), static_cast<QAbstractItemView*>(list_)}) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            view->setDragEnabled(true);
            view->setDragDropMode(QAbstractItemView::DragOnly);
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            // The container is the connection's context, so the connection ends with it.
            // Activating a file does nothing here.
            QObject::connect(view, &QAbstractItemView::activated, container_, [this](const QModelIndex& index) {
                if (model_->isDir(index) && onOpenFolder)
                    MainDispatcher::guarded([&] { onOpenFolder(model_->filePath(index).toStdString()); });
            });
        }

        layout_ = new QStackedLayout(container_);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->addWidget(tree_);
        layout_->addWidget(list_);
        // Comes last because it needs both views already in the layout.
        applyMode();
    }
    // If the parent widget has already deleted the container, the pointer is null and the delete
    // does nothing.
    ~QtFolderView() override { delete container_.data(); }

    bool showFolder(const std::string& path) override
    {
        const QFileInfo info(QString::fromStdString(path));
        if (path.empty() || !info.isDir())
            return false;
        // A relative path is made absolute and cleaned, so getFolder may return a different text
        // than was passed in.
        const QString folder = QDir::cleanPath(info.absoluteFilePath());
        // The model is pointed at the folder before its index is taken. Both views get the root,
        // so a later mode change needs no new navigation.
        model_->setRootPath(folder);
        const QModelIndex root = model_->index(folder);
        tree_->setRootIndex(root);
        list_->setRootIndex(root);
        folder_ = folder.toStdString();
        return true;
    }
    std::string getFolder() const override { return folder_; }

    void setRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override
    {
        if (!container_)
            return;
        if (width <= 0 || height <= 0) {
            container_->hide();
            return;
        }
        // The rectangle arrives in device pixels while Qt places widgets in logical ones: at a
        // ratio of 1.5, x = 300 becomes 200 and a width of 500 becomes 333.
        const qreal ratio = container_->devicePixelRatioF();
        container_->setGeometry(static_cast<int>(std::lround(x / ratio)), static_cast<int>(std::lround(y / ratio)),
                                static_cast<int>(std::lround(width / ratio)),
                                static_cast<int>(std::lround(height / ratio)));
        container_->show();
        container_->raise();
    }
    // False also while a parent of the container is hidden, even after a setRect with a real size.
    bool isShown() const override { return container_ && container_->isVisible(); }

    bool getViewModeAndIconSize(std::int32_t& mode, std::int32_t& iconSize) override
    {
        mode = mode_;
        iconSize = iconSize_;
        return true;
    }
    // Both values are stored before applyMode, which reads them. The icon size matters only to the
    // large icons; the other modes keep it without using it.
    bool setViewModeAndIconSize(std::int32_t mode, std::int32_t iconSize) override
    {
        mode_ = mode;
        iconSize_ = iconSize;
        applyMode();
        return true;
    }

    bool getSortColumn(std::string& key, std::int32_t& direction) override
    {
        const QHeaderView* header = tree_->header();
        key = keyOfColumn(header->sortIndicatorSection());
        direction = header->sortIndicatorOrder() == Qt::DescendingOrder ? -1 : 1;
        return true;
    }
    bool setSortColumn(const std::string& key, std::int32_t direction) override
    {
        const int column = columnOfKey(key);
        // Zero counts as ascending, like every positive direction.
        const Qt::SortOrder order = direction < 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (column < 0) {
            // Section −1 clears the sort indicator, so getSortColumn then answers with an empty
            // key.
            tree_->header()->setSortIndicator(-1, order);
            return true;
        }
        // The shared model does the sorting, so the list view takes the same order.
        tree_->sortByColumn(column, order);
        return true;
    }

    bool getColumns(std::vector<Column>& columns) override
    {
        columns.clear();
        const QHeaderView* header = tree_->header();
        // Walks the header by visual position, so the result follows the order on screen. The type
        // column, visible until setColumns is called, is passed over for want of a key.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical))
                continue;
            const std::string key = keyOfColumn(logical);
            if (!key.empty())
                columns.push_back({key, header->sectionSize(logical)});
        }
        return true;
    }
    bool setColumnWidth(const std::string& key, std::int32_t width) override
    {
        const int column = columnOfKey(key);
        if (column < 0)
            return false;
        tree_->header()->resizeSection(column, width);
        return true;
    }
    bool setColumns(const std::vector<std::string>& keys) override
    {
        QHeaderView* header = tree_->header();
        // Every key is resolved before the header is touched, so one unknown key leaves the
        // columns as they were.
        std::vector<int> shown;
        for (const std::string& key : keys) {
            const int column = columnOfKey(key);
            if (column < 0)
                return false;
            shown.push_back(column);
        }
        for (int column = 0; column < kModelColumns; ++column)
            header->setSectionHidden(column, std::find(shown.begin(), shown.end(), column) == shown.end());
        // Each move shifts other sections, so the visual index is looked up anew each time. For
        // modified, name (columns 3, 0), moving 3 to the front gives 3, 0, 1, 2, and 0 already
        // stands at position 1.
        for (std::size_t position = 0; position < shown.size(); ++position)
            header->moveSection(header->visualIndex(shown[position]), static_cast<int>(position));
        return true;
    }

    void setColors(const Colors& colors) override
    {
        if (!container_)
            return;
        QPalette palette = container_->palette();
        const QColor background = toQColor(colors.background);
        const QColor text = toQColor(colors.text);
        const QColor selection = over(colors.selection, colors.background);
        const QColor header = toQColor(colors.header);
        // All three groups get the same colours, so the selection looks no different when the
        // window loses focus.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Base, background);
            palette.setColor(group, QPalette::AlternateBase, background);
            palette.setColor(group, QPalette::Window, background);
            palette.setColor(group, QPalette::Text, text);
            palette.setColor(group, QPalette::WindowText, text);
            palette.setColor(group, QPalette::ButtonText, text);
            palette.setColor(group, QPalette::Button, header);
            palette.setColor(group, QPalette::Highlight, selection);
            palette.setColor(group, QPalette::HighlightedText, text);
        }
        // The children (both views, the header, the scroll bars) take the
        // container's palette.
        container_->setPalette(palette);
        // A plain child widget does not paint its own background unless asked to.
        container_->setAutoFillBackground(true);
    }

    // Replaces the selection. Names are looked up in the folder of the last successful showFolder,
    // and those the model cannot find are skipped.
    void selectNames(const std::vector<std::string>& names) override
    {
        QItemSelectionModel* selection = tree_->selectionModel();
        selection->clearSelection();
        const QDir folder(QString::fromStdString(folder_));
        for (const std::string& name : names) {
            const QModelIndex index = model_->index(folder.filePath(QString::fromStdString(name)));
            if (index.isValid())
                selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Builds the paths from the model's own drag data. A selected row holds an index per column,
    // so only column 0 is kept and each entry counts once.
    std::vector<std::string> dragPaths() const override
    {
        QModelIndexList indexes;
        for (const QModelIndex& index : tree_->selectionModel()->selectedIndexes())
            if (index.column() == 0)
                indexes.push_back(index);
        std::vector<std::string> paths;
        if (indexes.isEmpty())
            return paths;
        // The caller owns the data that mimeData returns.
        const std::unique_ptr<QMimeData> data(model_->mimeData(indexes));
        if (!data || !data->hasUrls())
            return paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths.push_back(url.toLocalFile().toStdString());
        return paths;
    }

private:
    // Details for 4 and every number it does not know; icons or a list
    // otherwise.
    void applyMode()
    {
        switch (mode_) {
        case LargeIcons:
            list_->setViewMode(QListView::IconMode);
            list_->setIconSize(QSize(iconSize_, iconSize_));
            layout_->setCurrentWidget(list_);
            break;
        case SmallIcons:
            list_->setViewMode(QListView::IconMode);
            list_->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
            layout_->setCurrentWidget(list_);
            break;
        case List:
            list_->setViewMode(QListView::ListMode);
            list_->setFlow(QListView::TopToBottom);
            list_->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
            layout_->setCurrentWidget(list_);
            break;
        default:
            layout_->setCurrentWidget(tree_);
            break;
        }
    }

    // Turns null by itself when the parent widget deletes the container. The model, views and
    // layout go with it, so the raw pointers below are valid only while this one is not null.
    QPointer<QWidget> container_;
    LocalizedFileModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QListView* list_ = nullptr;
    QStackedLayout* layout_ = nullptr;
    std::int32_t mode_ = Details;
    std::int32_t iconSize_ = 48;
    std::string folder_;
};

} // namespace

std::unique_ptr<FolderView> FolderView::create(MainWindow* window)
{
    // The first call fetches the stored function and the second runs it. A later setFactory does
    // not affect views already made.
    if (factory())
        return factory()(window);
    return std::make_unique<QtFolderView>(window);
}

void FolderView::setFactory(Factory made)
{
    factory() = std::move(made);
}

bool FolderView::isColumnKey(const std::string& key)
{
    return columnOfKey(key) >= 0;
}

std::string FolderView::desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Qt may name a desktop folder that does not exist, so the directory is checked before it is
    // used.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return QDir::cleanPath(desktop).toStdString();
    return QDir::cleanPath(QDir::homePath()).toStdString();
}

} // namespace Platform
