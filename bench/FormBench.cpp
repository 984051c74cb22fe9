// A dialog of 60 controls read from its form resource, scaled to a larger screen text height
// and shown, headless (the target is under 20 ms).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "framework/App.h"
#include "framework/forms/BaseForms.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Streams.h"
#include "resc/FormCompiler.h"

namespace {

// Four columns of fifteen rows: a label, an edit, a check box and a button per row.
std::string DialogText() {
    std::string text = "object Dialog: TForm\n  Caption = 'Sixty controls'\n";
    for (int row = 0; row < 15; ++row) {
        const std::string n = std::to_string(row);
        const std::string top = std::to_string(8 + row * 28);
        text += "  object Label" + n + ": TLabel\n    Left = 8\n    Top = " + top +
                "\n    Width = 80\n    Height = 16\n    Caption = '&Field " + n + "'\n  end\n";
        text += "  object Edit" + n + ": TEdit\n    Left = 96\n    Top = " + top +
                "\n    Width = 160\n    Height = 22\n    Text = 'value " + n + "'\n    TabOrder = " +
                std::to_string(row * 3) + "\n  end\n";
        text += "  object Check" + n + ": TCheckBox\n    Left = 264\n    Top = " + top +
                "\n    Width = 100\n    Height = 20\n    Caption = 'Option " + n + "'\n    TabOrder = " +
                std::to_string(row * 3 + 1) + "\n  end\n";
        text += "  object Button" + n + ": TButton\n    Left = 372\n    Top = " + top +
                "\n    Width = 75\n    Height = 25\n    Caption = 'Action " + n + "'\n    TabOrder = " +
                std::to_string(row * 3 + 2) + "\n  end\n";
    }
    return text + "end\n";
}

const std::string& DialogBytes() {
    static const std::string bytes = [] {
        formc::Schema schema;
        schema.Load(std::string(QUILLORA_SOURCE_DIR) + "/resources/forms/Schema.txt");
        formc::FormSet forms(schema);
        forms.AddText(DialogText(), "Dialog.qfm");
        return forms.Compile("TForm");
    }();
    return bytes;
}

// Reads the way a form reads its own resource: aligning held and the reading mark set until the
// form is scaled.
class TBenchDialog : public TForm {
public:
    using TForm::TForm;
    void ReadFrom(const std::string& bytes, int textHeight) {
        ControlFlags |= cfReading;
        HoldAligning();
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
        stream.MoveTo(0);
        stream.ReadFormData(this);
        ControlFlags &= ~cfReading;
        ScaleFormToScreen(this, textHeight);
        ReleaseAligning();
    }
};

void BM_ReadScaleAndShowSixtyControlDialog(benchmark::State& state) {
    static std::unique_ptr<TApp> app = [] {
        auto created = std::make_unique<TApp>();
        RegisterStdControls();
        RegisterFormClasses();
        return created;
    }();
    const std::string& bytes = DialogBytes();
    int controls = 0;
    for (auto _ : state) {
        auto dialog = std::make_unique<TBenchDialog>(nullptr);
        dialog->ReadFrom(bytes, 16);
        dialog->Show();
        benchmark::DoNotOptimize(dialog->Handle());
        state.PauseTiming();
        controls = dialog->ComponentCount();
        dialog.reset();
        state.ResumeTiming();
    }
    state.counters["controls"] = controls;
}
BENCHMARK(BM_ReadScaleAndShowSixtyControlDialog)->Unit(benchmark::kMillisecond);

}  // namespace
