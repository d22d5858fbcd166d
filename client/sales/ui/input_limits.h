#pragma once
// How much the inputs of the sales windows take: the length of the local column each one is
// written to, so nothing typed is cut by the database or refused by it.
#include <map>

#include <QStyledItemDelegate>

class QPlainTextEdit;

namespace velmor::client::sales::lengths {

// Text columns of the local schema.
inline constexpr int kClaveArticulo = 20;   // CLAVE_ARTICULO, CLAVE_ARTICULO_PRINCIPAL
inline constexpr int kNombreCliente = 200;  // KXRUTA_CLIENTES.NOMBRE
inline constexpr int kNombreConsig = 200;   // KXRUTA_DIRS_CLIENTES.NOMBRE_CONSIG
inline constexpr int kOrdenCompra = 10;     // ORDEN_COMPRA of orders and quotes
inline constexpr int kDescripcion = 200;    // DESCRIPCION of orders and quotes
inline constexpr int kNotas = 200;          // NOTAS of order and quote lines
inline constexpr int kObservaciones = 200;  // KXRUTA_VISITAS.OBSERVACIONES

// An article name searched for: the searches cut it to 100 characters, within the 200 that
// KXRUTA_ARTICULOS.NOMBRE holds.
inline constexpr int kNombreBuscado = 100;

// A number typed for a NUMERIC(p, s) column: its p digits, the point and a sign.
constexpr int number(int precision) {
    return precision + 2;
}
inline constexpr int kUnidades = number(18);        // UNIDADES, NUMERIC(18,5)
inline constexpr int kPrecioUnitario = number(18);  // PRECIO_UNITARIO, NUMERIC(18,6)
inline constexpr int kPctjeDscto = number(9);       // PCTJE_DSCTO, NUMERIC(9,6)
// The capture boxes take "quantity*" before the key or name.
inline constexpr int kCaptura = kUnidades + 1;

}  // namespace velmor::client::sales::lengths

namespace velmor::client::sales {

// A memo takes at most max characters: longer text (typed or pasted) is cut back.
void limit_text(QPlainTextEdit& memo, int max);

// The cell editors of a grid take at most their column's length.
class LimitedCells : public QStyledItemDelegate {
    Q_OBJECT
  public:
    LimitedCells(std::map<int, int> column_lengths, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

  private:
    std::map<int, int> lengths_;
};

}  // namespace velmor::client::sales
