// Rules of the UI layer that need no display.
#include <gtest/gtest.h>

#include "platform/ui/grid_model.h"
#include "platform/ui/messages.h"
#include "platform/ui/screen_fit.h"

namespace velmor::ui {
namespace {

// A spec is field, width and title separated by tabs. The field is put in upper case, and a spec
// of the field alone takes the field as its title and 10 as its width.
TEST(GridColumns, SpecsOfFieldWidthAndTitle) {
    const std::vector<GridColumn> columns = parse_grid_columns({
        "NOMBRE\t25\tCliente",
        "cobros_total\t11\tCobros~$",
        "HORA_INICIO\t10\tHora Ini\tF",
        "ID",
    });
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].field, "NOMBRE");
    EXPECT_EQ(columns[0].width, 25);
    EXPECT_EQ(columns[0].title, "Cliente");
    EXPECT_EQ(columns[1].field, "COBROS_TOTAL");
    EXPECT_EQ(grid_title(columns[1].title), QStringLiteral("Cobros\n$"));
    EXPECT_EQ(columns[2].title, "Hora Ini");  // later entries ignored
    EXPECT_EQ(columns[3].title, "ID");
    EXPECT_EQ(columns[3].width, 10);

    EXPECT_THROW(parse_grid_column("\t10\tSin campo"), std::invalid_argument);
    EXPECT_THROW(parse_grid_column("NOMBRE\tancho\tCliente"), std::invalid_argument);
    // A width must be a number to its last character: "10x" is refused and not read as 10.
    EXPECT_THROW(parse_grid_column("NOMBRE\t10x\tCliente"), std::invalid_argument);
}

// Above 768 the window keeps its height. At exactly 768 it loses the taskbar: 700 - 40 = 660.
// Below 768 it fills the screen less the taskbar: 600 - 40 = 560, and 767 - 0 = 767 even for a
// window of 500.
TEST(ScreenFit, HeightByScreenHeight) {
    struct Case {
        int screen, window, taskbar, expected;
    };
    for (const Case& c :
         {Case{768, 700, 40, 660}, Case{600, 700, 40, 560}, Case{1024, 700, 40, 700},
          Case{767, 500, 0, 767}, Case{769, 700, 40, 700}}) {
        EXPECT_EQ(fitted_height(c.screen, c.window, c.taskbar), c.expected)
            << c.screen << " " << c.window << " " << c.taskbar;
    }
}

TEST(Messages, RecorderKeepsTextsAndAnswersAsScripted) {
    {
        MessageRecorder outer;
        {
            // While it lives, this recorder takes the messages and the outer one gets none, as the
            // check of outer.texts() below shows.
            MessageRecorder recorder;
            recorder.answer(true);
            information("Primera línea\rsegunda");
            EXPECT_TRUE(question("¿Está seguro que desea salir de la aplicación?"));
            EXPECT_FALSE(question("¿Otra pregunta?"));  // no answer left: No, and noted
            error_box("Falló");
            ASSERT_EQ(recorder.shown().size(), 4u);
            EXPECT_EQ(recorder.shown()[0].kind, MessageKind::Information);
            // The recorder keeps the text as the caller gave it, with its \r; box_text() does the
            // conversion of line ends.
            EXPECT_EQ(recorder.shown()[0].text, "Primera línea\rsegunda");
            EXPECT_EQ(recorder.shown()[1].kind, MessageKind::Question);
            EXPECT_EQ(recorder.shown()[3].kind, MessageKind::Error);
            EXPECT_EQ(recorder.last(), "Falló");
            EXPECT_EQ(recorder.unanswered(), std::vector<std::string>{"¿Otra pregunta?"});
        }
        // The outer recorder is in place again once the inner one is gone.
        plain_message("Velmor Ruta actualmente está trabajando.");
        EXPECT_EQ(outer.texts(),
                  std::vector<std::string>{"Velmor Ruta actualmente está trabajando."});
    }
    // The pair \r\n must become one line break, not one for each character.
    EXPECT_EQ(box_text("a\rb\r\nc"), QStringLiteral("a\nb\nc"));
}

}  // namespace
}  // namespace velmor::ui
