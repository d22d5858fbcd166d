/*
 * Runs three modal windows over search controllers: the controllers query and decide, while the
 * windows pass them the box texts, refill grid or labels and move the focus where the answer says.
 * A caller first goes through prepare, prepare_quick or choose, which builds a fresh controller on
 * a transaction or an order; choose also shows its window, the others leave that to the caller.
 * The article window has two modes on one grid, single pick and quick capture, told apart by
 * quick_ being set. Results go back through the controller, nombre() or the value choose returns.
 */
#include "client/visit/ui/search_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/sales/ui/input_limits.h"
#include "client/sales/ui/notices.h"
#include "client/shell/ui/client_window.h"
#include "platform/ui/messages.h"
#include "platform/ui/qtext.h"

namespace velmor::client::visit {
namespace {

using ui::q;

// Qt reports the main key as Key_Return and the keypad's as Key_Enter; both must count.
bool is_enter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// The current row; with no current cell it falls back to row 0 when the grid has rows, and to -1
// when it is empty or has no model. Callers must expect the -1.
int row_of(const QTableView* view) {
    const QModelIndex i = view->currentIndex();
    return i.isValid() ? i.row() : (view->model() && view->model()->rowCount() > 0 ? 0 : -1);
}

// The quick capture's grid: the query's rows with the typed quantity in "Cantidad", the only
// column that can be edited.
class QuantityModel : public QIdentityProxyModel {
  public:
    // Holds references only: rows and quick must outlive the proxy, so it has to be dropped before
    // the capture it was built on is replaced.
    QuantityModel(sales::ArticleRows& rows, sales::QuickCapture& quick, int column)
        : rows_(rows), quick_(quick), column_(column) {
        setSourceModel(&rows);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        return index.column() == column_ ? f | Qt::ItemIsEditable : f;
    }
    // Quantities come from the capture, looked up by article id and not by row number, so a search
    // that lists other rows still shows what was typed for each article. Display and edit roles
    // give the same text.
    QVariant data(const QModelIndex& index, int role) const override {
        if (index.column() != column_ || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QIdentityProxyModel::data(index, role);
        const sales::Decimal c = quick_.cantidad(id(index.row()));
        return q(c.format(5));
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (index.column() != column_ || role != Qt::EditRole)
            return false;
        // The capture judges the text. When it refuses, false goes back to the view and no change
        // is announced, so the cell goes on showing the quantity the capture holds.
        if (!quick_.set_cantidad(id(index.row()), value.toString().trimmed().toStdString()))
            return false;
        emit dataChanged(index, index);
        return true;
    }

  private:
    // A null ARTICULO_ID becomes 0.
    std::int64_t id(int row) const { return rows_.int_value(row, "ARTICULO_ID").value_or(0); }
    sales::ArticleRows& rows_;
    sales::QuickCapture& quick_;
    int column_;
};

}  // namespace

ArticleSearchWindow::ArticleSearchWindow(ClientContext& context, QWidget* parent)
    : ui::BaseWindow(context.look, nullptr, QStringLiteral("Buscar artículo"),
                     QString::fromUtf8(kDesignTitle), parent),
      context_(context) {
    setObjectName(QStringLiteral("TfmBuscaArticulo"));
    auto* bar = new QToolBar(this);
    AplicarFiltro = tool_button(bar, "ToolButton7", QStringLiteral("Aplicar Filtro"),
                                QStyle::SP_FileDialogContentsView);
    Anterior = tool_button(bar, "ToolButton6", QStringLiteral("Anterior"), QStyle::SP_ArrowUp);
    Siguiente = tool_button(bar, "ToolButton8", QStringLiteral("Siguiente"), QStyle::SP_ArrowDown);
    btnPegarBusqueda = tool_button(bar, "btnPegarBusqueda", QStringLiteral("Pegar última búsqueda"),
                                   QStyle::SP_DialogOkButton);
    Seleccionar = tool_button(bar, "ToolButton1", QStringLiteral("Seleccionar artículo"),
                              QStyle::SP_DialogApplyButton);
    Cancelar =
        tool_button(bar, "ToolButton2", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton);
    // Strong focus lets a mouse click take the focus too, which a tool button does not do by
    // default. Taking it away from an open cell editor is what commits the quantity being typed.
    Seleccionar->setFocusPolicy(Qt::StrongFocus);
    body()->addWidget(bar);

    auto* filters = new QFormLayout;
    eClaveArt = line_field(this, "Edit1", sales::lengths::kClaveArticulo);
    eNombreArt = line_field(this, "eNombreArt", sales::lengths::kNombreBuscado);
    filters->addRow(QStringLiteral("Clave de artículo:"), eClaveArt);
    filters->addRow(QStringLiteral("Nombre:"), eNombreArt);
    body()->addLayout(filters);

    auto* warehouses = new QHBoxLayout;
    QLabel** labels[] = {&lblAlmacen1, &lblAlmacen2, &lblAlmacen3};
    QLabel** names[] = {&dbeAlmacen1, &dbeAlmacen2, &dbeAlmacen3};
    // Captions and object names count from 1 while n counts from 0: n = 0 makes "Almacén 1:",
    // lblAlmacen1 and dbeAlmacen1.
    for (int n = 0; n < 3; ++n) {
        *labels[n] = new QLabel(QStringLiteral("Almacén %1:").arg(n + 1), this);
        (*labels[n])->setObjectName(QStringLiteral("lblAlmacen%1").arg(n + 1));
        *names[n] = new QLabel(this);
        (*names[n])->setObjectName(QStringLiteral("dbeAlmacen%1").arg(n + 1));
        warehouses->addWidget(*labels[n]);
        warehouses->addWidget(*names[n], 1);
    }
    body()->addLayout(warehouses);

    dbComponentes = new QTableView(this);
    dbComponentes->setObjectName(QStringLiteral("dbComponentes"));
    body()->addWidget(dbComponentes, 1);

    // Enter and the arrow keys of these three widgets are handled in eventFilter, before the
    // widgets see them.
    eClaveArt->installEventFilter(this);
    eNombreArt->installEventFilter(this);
    dbComponentes->installEventFilter(this);
    connect(AplicarFiltro, &QToolButton::clicked, this, [this] {
        if (!search_)
            return;
        // Both boxes count here, unlike Enter in one of them, which clears the other. In a quick
        // capture search_ is the capture's own search, so the texts reach it as well.
        search_->clave = text_of(eClaveArt);
        search_->nombre = text_of(eNombreArt);
        sales::show_all(quick_ ? quick_->AplicarFiltro() : search_->AplicarFiltro());
        bind();
    });
    connect(Anterior, &QToolButton::clicked, this, [this] { move_by(-1); });
    connect(Siguiente, &QToolButton::clicked, this, [this] { move_by(1); });
    // Only fills in the name and moves the focus there; the search itself waits for Enter or
    // "Aplicar Filtro".
    connect(btnPegarBusqueda, &QToolButton::clicked, this, [this] {
        eNombreArt->setText(q(context_.values.UltimaBusqueda));
        eNombreArt->setFocus();
    });
    connect(Seleccionar, &QToolButton::clicked, this, [this] { selecciona(); });
    connect(Cancelar, &QToolButton::clicked, this, [this] {
        if (search_)
            search_->Cancelar();
        reject();
    });
    // In a quick capture a double click belongs to the cell, where it opens the quantity's editor,
    // so it must not pick the article.
    connect(dbComponentes, &QTableView::doubleClicked, this, [this] {
        if (!quick_)
            devuelve();
    });
}

// Defined here because the header only forward-declares QIdentityProxyModel, and destroying
// quantities_ needs the complete type.
ArticleSearchWindow::~ArticleSearchWindow() = default;

// Puts the window in single pick mode. Call it before showing, since on_show does nothing without
// a search. The reference returned is good until the next prepare or prepare_quick.
ArticleSearch& ArticleSearchWindow::prepare(db::Transaction& transaction) {
    quick_.reset();
    quantities_.reset();
    own_search_ = std::make_unique<ArticleSearch>(transaction, context_.values);
    search_ = own_search_.get();
    return *search_;
}

// Puts the window in quick capture mode. The proxy goes first because it refers to the capture
// about to be replaced; its absence also tells bind to build a new one. search_ then points into
// quick_, which owns that search, so the two must change together.
sales::QuickCapture& ArticleSearchWindow::prepare_quick(sales::DocumentEditor& order) {
    own_search_.reset();
    quantities_.reset();
    quick_ = std::make_unique<sales::QuickCapture>(order);
    search_ = &quick_->search();
    return *quick_;
}

int ArticleSearchWindow::current_row() const {
    return row_of(dbComponentes);
}

// Connects the grid to the current search's rows and puts it on the first one. It runs after each
// search, so the setup parts are guarded to happen once per model.
void ArticleSearchWindow::bind() {
    sales::ArticleRows& model = search_->model();
    if (quick_) {
        if (!quantities_) {
            // The quantity is taken to be the last grid column: with 6 columns, index 5. A column
            // added after it would become the editable one.
            const int column = static_cast<int>(model.grid_columns().size()) - 1;
            quantities_ = std::make_unique<QuantityModel>(model, *quick_, column);
            dbComponentes->setModel(quantities_.get());
            ui::bind_grid(*dbComponentes, model);
            // bind_grid is handed the query's model, so the proxy is set again after it. The grid
            // must end on the proxy, for that is where quantities are read and written.
            dbComponentes->setModel(quantities_.get());
            dbComponentes->setSortingEnabled(false);
            dbComponentes->setEditTriggers(QAbstractItemView::AllEditTriggers);
            // The delegate is a child of the grid and outlives the proxy, so a second quick
            // capture finds it in place and does not stack another. It limits typing in the
            // quantity column to kUnidades characters.
            if (!qobject_cast<sales::LimitedCells*>(dbComponentes->itemDelegate()))
                dbComponentes->setItemDelegate(
                    new sales::LimitedCells({{column, sales::lengths::kUnidades}}, dbComponentes));
            dbComponentes->setSelectionBehavior(QAbstractItemView::SelectItems);
        }
    } else if (dbComponentes->model() != &model) {
        // A grid already on this model is left as it is; after a new prepare the model is another
        // one and gets bound here.
        ui::bind_grid(*dbComponentes, model);
    }
    // The index is taken from the grid's own model, which is the proxy in a quick capture; a view
    // works only with indexes of the model it shows.
    if (model.rowCount() > 0)
        dbComponentes->setCurrentIndex(dbComponentes->model()->index(0, 0));
    // Called directly as well as by signal: on the first bind nothing is connected yet, and a new
    // search may leave the current cell where it was while the article under it changes.
    show_warehouses();
    // Setting a model gives the view a new selection model, which loses the earlier connection.
    // Comparing with the one last watched reconnects then, and keeps repeated searches from adding
    // a second connection to the same one.
    if (dbComponentes->selectionModel() != watched_selection_) {
        watched_selection_ = dbComponentes->selectionModel();
        connect(watched_selection_, &QItemSelectionModel::currentChanged, this,
                [this] { show_warehouses(); });
    }
}

// Runs the opening search with whatever the boxes hold, so a caller can fill them in before
// showing the window. The warehouse labels are shown or hidden after the search, and the focus is
// set last.
void ArticleSearchWindow::on_show() {
    if (!search_)
        return;
    btnPegarBusqueda->setVisible(search_->paste_visible());
    search_->clave = text_of(eClaveArt);
    search_->nombre = text_of(eNombreArt);
    const SearchFocus focus = sales::told(quick_ ? quick_->Show() : search_->Show());
    bind();
    const bool shown = search_->warehouses_visible();
    for (QLabel* l : {lblAlmacen1, lblAlmacen2, lblAlmacen3, dbeAlmacen1, dbeAlmacen2, dbeAlmacen3})
        l->setVisible(shown);
    apply(focus);
}

void ArticleSearchWindow::on_close() {
    if (search_)
        search_->Cerrar();
}

// Any other value, such as Ninguno, leaves the focus where it is.
void ArticleSearchWindow::apply(SearchFocus focus) {
    if (focus == SearchFocus::Nombre)
        eNombreArt->setFocus();
    else if (focus == SearchFocus::Clave)
        eClaveArt->setFocus();
}

void ArticleSearchWindow::move_by(int rows) {
    const QAbstractItemModel* m = dbComponentes->model();
    if (!m || m->rowCount() == 0)
        return;
    // Stops at both ends instead of wrapping: among 4 rows, one down from row 3 gives 4, cut to 3,
    // and one up from row 0 stays at 0.
    const int row = std::clamp(current_row() + rows, 0, m->rowCount() - 1);
    // The column is kept, so stepping through a quick capture stays in the quantity column. With
    // no current cell the column is -1 and is raised to 0.
    dbComponentes->setCurrentIndex(
        m->index(row, std::max(0, dbComponentes->currentIndex().column())));
}

void ArticleSearchWindow::show_warehouses() {
    // Row numbers are the same in the proxy and in the query's rows, so the grid's row can be used
    // on search_'s model directly. It is -1 when nothing was found.
    const int row = current_row();
    const sales::ArticleRows& m = search_->model();
    dbeAlmacen1->setText(q(m.text_value(row, "NOMBRE_ALMACEN_1")));
    dbeAlmacen2->setText(q(m.text_value(row, "NOMBRE_ALMACEN_2")));
    dbeAlmacen3->setText(q(m.text_value(row, "NOMBRE_ALMACEN_3")));
}

// The pick by Enter or double click. The window closes only when the search accepts the row;
// otherwise it stays open for another choice.
void ArticleSearchWindow::devuelve() {
    if (search_ && search_->DevuelveArticulo(current_row()))
        accept();
}

// The pick by button. A single search goes through AbrePartida here, not through DevuelveArticulo
// as Enter does; a quick capture adds its typed quantities in one go. Each way, a false answer
// keeps the window open.
void ArticleSearchWindow::selecciona() {
    if (!search_)
        return;
    if (quick_) {
        // A quantity being typed is committed first: its editor loses the focus.
        Seleccionar->setFocus();
        if (sales::told(quick_->AgregaArticulosCapturados()))
            accept();
        return;
    }
    if (search_->AbrePartida(current_row()))
        accept();
}

// Gives the keyboard its meaning in the two boxes and the grid. Returning true swallows the key,
// so neither the widget nor the dialog acts on the same Enter again; the rest goes on to the base
// class.
bool ArticleSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !search_)
        return ui::BaseWindow::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (watched == eClaveArt || watched == eNombreArt) {
        if (is_enter(key)) {
            // Enter searches by the box it was pressed in alone, so the other is emptied first.
            // Enter on "clav" in the name box clears the key and calls enter_nombre("clav").
            const bool clave = watched == eClaveArt;
            (clave ? eNombreArt : eClaveArt)->clear();
            const std::string text = text_of(clave ? eClaveArt : eNombreArt);
            sales::SearchStep step;
            if (quick_)
                step = clave ? quick_->enter_clave(text) : quick_->enter_nombre(text);
            else
                step = clave ? search_->enter_clave(text) : search_->enter_nombre(text);
            const SearchFocus focus = sales::told(step);
            // The rows must be bound before the focus moves, so that the grid is already on its
            // first row when the user gets there.
            bind();
            apply(focus);
            return true;
        }
        if (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) {
            // The first arrow already moves: after a search row 0 is current, so Down goes to row
            // 1. The focus then passes to the grid, which handles further arrows itself.
            move_by(key.key() == Qt::Key_Up ? -1 : 1);
            dbComponentes->setFocus();
            return true;
        }
    } else if (watched == dbComponentes && is_enter(key) && !quick_) {
        // In a quick capture this branch is skipped and Enter stays with the grid.
        devuelve();
        return true;
    }
    return ui::BaseWindow::eventFilter(watched, event);
}

PriceLookupWindow::PriceLookupWindow(ClientContext& context, QWidget* parent)
    : ui::BaseWindow(context.look, nullptr, QStringLiteral("Precios y existencias"),
                     QString::fromUtf8(kDesignTitle), parent) {
    setObjectName(QStringLiteral("TfmPreciosExis"));
    auto* filters = new QFormLayout;
    dbeClaArt = line_field(this, "dbeClaArt", sales::lengths::kClaveArticulo);
    dbeNombreArt = line_field(this, "dbeNombreArt", sales::lengths::kNombreBuscado);
    filters->addRow(QStringLiteral("Artículo (No.): "), dbeClaArt);
    filters->addRow(QStringLiteral("Nombre: "), dbeNombreArt);
    body()->addLayout(filters);
    auto* checks = new QHBoxLayout;
    cbImptoEnPrecio = new QCheckBox(QStringLiteral("Incluir el impuesto en los precios"), this);
    cbImptoEnPrecio->setObjectName(QStringLiteral("cbImptoEnPrecio"));
    cbSoloArtConExis = new QCheckBox(QStringLiteral("Mostrar sólo artículos con existencia"), this);
    cbSoloArtConExis->setObjectName(QStringLiteral("cbSoloArtConExis"));
    btnBuscar = new QPushButton(QStringLiteral("Buscar"), this);
    btnBuscar->setObjectName(QStringLiteral("btnBuscar"));
    checks->addWidget(cbImptoEnPrecio);
    checks->addWidget(cbSoloArtConExis);
    checks->addWidget(btnBuscar);
    checks->addStretch(1);
    body()->addLayout(checks);
    wwDBGrid1 = new QTableView(this);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    body()->addWidget(wwDBGrid1, 1);
    auto* names = new QFormLayout;
    QLabel** fields[] = {&dbeAlmacen1, &dbeAlmacen2, &dbeAlmacen3};
    for (int n = 0; n < 3; ++n) {
        *fields[n] = new QLabel(this);
        (*fields[n])->setObjectName(QStringLiteral("dbeAlmacen%1").arg(n + 1));
        names->addRow(QStringLiteral("Nombre almacén %1:").arg(n + 1), *fields[n]);
    }
    body()->addLayout(names);
    auto* buttons = new QHBoxLayout;
    Agregar = new QPushButton(QStringLiteral("Agregar"), this);
    Agregar->setObjectName(QStringLiteral("Button1"));
    Cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    Cancelar->setObjectName(QStringLiteral("Button2"));
    // Push buttons in a dialog are auto-default, and Enter in a line edit would press one of them.
    // Turned off, Enter only runs the search of its box.
    Agregar->setAutoDefault(false);
    Cancelar->setAutoDefault(false);
    btnBuscar->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(Agregar);
    buttons->addWidget(Cancelar);
    body()->addLayout(buttons);

    connect(btnBuscar, &QPushButton::clicked, this, [this] { buscar(); });
    connect(dbeClaArt, &QLineEdit::returnPressed, this, [this] {
        if (!lookup_)
            return;
        const SearchFocus f = sales::told(lookup_->enter_clave(text_of(dbeClaArt)));
        // With Ninguno the other box keeps its text and the grid its current row; only an answer
        // that names a box clears the other and moves to the first row.
        if (f == SearchFocus::Ninguno)
            return;
        dbeNombreArt->clear();
        apply(f);
    });
    connect(dbeNombreArt, &QLineEdit::returnPressed, this, [this] {
        if (!lookup_)
            return;
        const SearchFocus f = sales::told(lookup_->enter_nombre(text_of(dbeNombreArt)));
        if (f == SearchFocus::Ninguno)
            return;
        dbeClaArt->clear();
        apply(f);
    });
    connect(Agregar, &QPushButton::clicked, this, [this] { agregar(); });
    // A double click on a row does the same as the button, including the notices when no name
    // comes back.
    connect(wwDBGrid1, &QTableView::doubleClicked, this, [this] { agregar(); });
    connect(Cancelar, &QPushButton::clicked, this, [this] { reject(); });
}

PriceLookupWindow::~PriceLookupWindow() = default;

// Starts a lookup for one client and binds the grid to its model. Later searches refill that
// model, so they need no binding of their own. Call it before showing the window.
sales::PriceLookup& PriceLookupWindow::prepare(db::Transaction& transaction,
                                               std::int64_t cliente_id) {
    lookup_ = std::make_unique<sales::PriceLookup>(transaction, cliente_id);
    ui::bind_grid(*wwDBGrid1, lookup_->model());
    // Connected on each call because a newly bound model comes with a new selection model.
    connect(wwDBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { show_warehouses(); });
    return *lookup_;
}

void PriceLookupWindow::on_show() {
    // Forgets the name of an earlier showing first, so that a caller who finds nombre() set knows
    // it was chosen this time.
    nombre_.reset();
    if (!lookup_)
        return;
    dbeClaArt->clear();
    dbeNombreArt->clear();
    // The boxes start empty but the two check marks carry over from the last showing, so they are
    // passed on before the search.
    lookup_->impuesto = cbImptoEnPrecio->isChecked();
    lookup_->solo_con_existencia = cbSoloArtConExis->isChecked();
    apply(sales::told(lookup_->LimpiaYBusca()));
}

// Searches by both boxes together. Ticking a check box starts no search of its own; its state is
// read here and when the window is shown.
void PriceLookupWindow::buscar() {
    if (!lookup_)
        return;
    lookup_->clave = text_of(dbeClaArt);
    lookup_->nombre = text_of(dbeNombreArt);
    lookup_->impuesto = cbImptoEnPrecio->isChecked();
    lookup_->solo_con_existencia = cbSoloArtConExis->isChecked();
    apply(sales::told(lookup_->BuscarPrecios()));
}

// Ends each search: first row current when there is one, warehouse names to match, then the focus.
// It needs a lookup, which its callers check.
void PriceLookupWindow::apply(SearchFocus focus) {
    if (lookup_->model().rowCount() > 0)
        wwDBGrid1->setCurrentIndex(lookup_->model().index(0, 0));
    show_warehouses();
    if (focus == SearchFocus::Nombre)
        dbeNombreArt->setFocus();
    else if (focus == SearchFocus::Clave)
        dbeClaArt->setFocus();
}

void PriceLookupWindow::show_warehouses() {
    const QModelIndex i = wwDBGrid1->currentIndex();
    // No fallback to row 0 as in the article search: without a current cell the row is -1.
    const int row = i.isValid() ? i.row() : -1;
    const ui::QueryModel& m = lookup_->model();
    dbeAlmacen1->setText(q(m.text_value(row, "NOMBRE_ALMACEN_1")));
    dbeAlmacen2->setText(q(m.text_value(row, "NOMBRE_ALMACEN_2")));
    dbeAlmacen3->setText(q(m.text_value(row, "NOMBRE_ALMACEN_3")));
}

// Closes the window only when the lookup gives a name for the current row. With no row it passes
// -1, shows the notices that come back and stays open.
void PriceLookupWindow::agregar() {
    if (!lookup_)
        return;
    const QModelIndex i = wwDBGrid1->currentIndex();
    sales::PriceLookup::Named named = lookup_->nombre_de(i.isValid() ? i.row() : -1);
    sales::show_all(named.notices);
    nombre_ = std::move(named.nombre);
    if (nombre_)
        accept();
}

ConsigneeChoiceWindow::ConsigneeChoiceWindow(ClientContext& context, QWidget* parent)
    : ui::BaseWindow(context.look, nullptr, QStringLiteral("Otras direcciones (Consignatarios)"),
                     QString::fromUtf8(kDesignTitle), parent) {
    setObjectName(QStringLiteral("TForm5"));
    // Dialog with CustomizeWindowHint and no further hints leaves out the title bar's buttons, so
    // the window offers "Aceptar" and "Cancelar" as the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    auto* row = new QFormLayout;
    dbConsig = new QComboBox(this);
    dbConsig->setObjectName(QStringLiteral("dbConsig"));
    // Must come before lineEdit() is used: a combo box has a line edit only while it is editable.
    dbConsig->setEditable(true);
    dbConsig->lineEdit()->setMaxLength(sales::lengths::kNombreConsig);
    row->addRow(QStringLiteral("Consignatario:"), dbConsig);
    body()->addLayout(row);
    auto* box = new QGroupBox(this);
    auto* labels = new QVBoxLayout(box);
    lblNombre = new QLabel(box);
    lblNombre->setObjectName(QStringLiteral("Label2"));
    lblRfc = new QLabel(box);
    lblRfc->setObjectName(QStringLiteral("Label3"));
    lblCalle = new QLabel(box);
    lblCalle->setObjectName(QStringLiteral("Label4"));
    labels->addWidget(lblNombre);
    labels->addWidget(lblRfc);
    labels->addWidget(lblCalle);
    body()->addWidget(box);
    auto* buttons = new QHBoxLayout;
    Aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    Aceptar->setObjectName(QStringLiteral("Button1"));
    Cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    Cancelar->setObjectName(QStringLiteral("Button2"));
    buttons->addStretch(1);
    buttons->addWidget(Aceptar);
    buttons->addWidget(Cancelar);
    body()->addLayout(buttons);
    body()->addStretch(1);
    // A pick from the list and a typed name arrive by different signals; both resolve the text.
    // Neither is emitted when the program itself changes the text.
    connect(dbConsig, &QComboBox::activated, this, [this] { muestra(); });
    connect(dbConsig->lineEdit(), &QLineEdit::editingFinished, this, [this] { muestra(); });
    connect(Aceptar, &QPushButton::clicked, this, [this] {
        // Resolves the text once more, so that a name still being typed is what gets accepted. The
        // answer is taken before accept() ends the window's loop.
        muestra();
        result_ = choice_->Aceptar();
        accept();
    });
    connect(Cancelar, &QPushButton::clicked, this, [this] {
        result_ = choice_->Cancelar();
        reject();
    });
}

ConsigneeChoiceWindow::~ConsigneeChoiceWindow() = default;

std::int64_t ConsigneeChoiceWindow::choose(db::Transaction& transaction, std::int64_t cliente_id,
                                           std::int64_t consignatario_id) {
    choice_ = std::make_unique<sales::ConsigneeChoice>(transaction);
    choice_->IdCliente = cliente_id;
    choice_->ConsignatarioId = consignatario_id;
    // The id handed in is the answer until a button sets another, so a close by other means
    // changes nothing.
    result_ = consignatario_id;
    // Blocks until the window closes; on_show fills the list from choice_ meanwhile, so the client
    // and the id must be set before it.
    exec();
    return result_;
}

void ConsigneeChoiceWindow::on_show() {
    if (!choice_)
        return;
    // Comes first: the rows, the combo's text and the labels are all read from the controller
    // after it.
    choice_->Show();
    // Keeps the combo box silent while it is emptied and refilled, when its text passes through
    // values nobody chose.
    const QSignalBlocker block(dbConsig);
    dbConsig->clear();
    for (const sales::ConsigneeChoice::Row& r : choice_->rows())
        dbConsig->addItem(q(r.nombre));
    dbConsig->setCurrentText(q(choice_->combo_text()));
    show_labels();
}

// Hands the combo's text, picked or typed, to the controller and shows the labels that result.
void ConsigneeChoiceWindow::muestra() {
    if (!choice_)
        return;
    choice_->MuestraConsignatario(dbConsig->currentText().toStdString());
    show_labels();
}

// The texts come ready from the controller, the "R.F.C.:" caption included.
void ConsigneeChoiceWindow::show_labels() {
    lblNombre->setText(q(choice_->labels().nombre));
    lblRfc->setText(q(choice_->labels().rfc));
    lblCalle->setText(q(choice_->labels().calle));
}

}  // namespace velmor::client::visit
