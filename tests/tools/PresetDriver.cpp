// Drives a PresetLibrary from a process of its own, as a plug-in instance in
// another host would: tests run several at once on one presets folder and one
// settings folder (ZELVORIN_PRESET_DIR and ZELVORIN_SETTINGS_DIR).
//
//   zelvorin-preset-driver [--without-exclusive-move] COMMAND...
//
// Each argument is one command, its fields separated by tabs; "@FILE" reads
// the commands from a file, one a line. Every command prints one line, its
// fields separated by tabs: "ok" and its results, or "error" and the
// library's text. The commands:
//
//   wait FILE               waits until FILE exists, so that drivers start together
//   save NAME MARKER        saves a preset named NAME whose source ends in "// MARKER";
//                           prints its id
//   rename ID NAME          prints the name given
//   delete ID
//   favourite ID on|off
//   look KEY
//   tour                    counts a showing of the tour; prints the count in
//                           settings.json afterwards
//   list                    prints the ids of the user presets
//   open                    opens a new library, as a newly opened instance does, and
//                           prints what it read: the look, the tour count and the
//                           favourites
//
// Settings changes that waited for another driver's lock are written before
// the driver ends.
// --without-exclusive-move makes the library move files as it does on file
// systems without an exclusive rename or links.
#include "core/JsonReader.h"
#include "core/PresetLibrary.h"
#include "core/UserFolders.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace
{
juce::var markedPreset(const juce::String& name, const juce::String& marker)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("schemaVersion", 2);
    object->setProperty("name", name);
    object->setProperty("source", "process = _, _; // " + marker);
    return juce::var(object);
}

juce::String result(bool ok, const juce::String& fields, const juce::String& error)
{
    if (!ok)
        return "error\t" + error;

    return fields.isEmpty() ? juce::String("ok") : "ok\t" + fields;
}

juce::String run(PresetLibrary& library, const juce::StringArray& fields)
{
    const auto& command = fields[0];
    juce::String error;

    if (command == "wait" && fields.size() == 2)
    {
        while (!juce::File(fields[1]).exists())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        return "ok";
    }

    if (command == "save" && fields.size() == 3)
    {
        const auto id = library.saveUserPreset(markedPreset(fields[1], fields[2]), fields[1], error);
        return result(id.isNotEmpty(), id, error);
    }

    if (command == "rename" && fields.size() == 3)
    {
        juce::String finalName;
        const bool renamed = library.renameUserPreset(fields[1], fields[2], finalName, error);
        return result(renamed, finalName, error);
    }

    if (command == "delete" && fields.size() == 2)
        return result(library.deleteUserPreset(fields[1], error), {}, error);

    if (command == "favourite" && fields.size() == 3 && (fields[2] == "on" || fields[2] == "off"))
    {
        library.setFavourite(fields[1], fields[2] == "on");
        return "ok";
    }

    if (command == "look" && fields.size() == 2)
    {
        library.setLook(fields[1]);
        return "ok";
    }

    if (command == "tour" && fields.size() == 1)
    {
        library.markHowItWorksShown();
        const auto settings = readJsonFile(getSettingsFolder().getChildFile("settings.json"));
        return "ok\t" + juce::String((int)settings.getProperty("howItWorksShown", 0));
    }

    if (command == "open" && fields.size() == 1)
    {
        const PresetLibrary opened;
        return "ok\t" + opened.look + "\t" + juce::String(opened.getHowItWorksShown()) + "\t" +
               opened.favourites.joinIntoString(",");
    }

    if (command == "list" && fields.size() == 1)
    {
        library.scanUserPresets();
        juce::StringArray ids;

        for (const auto& preset : library.allPresets)
            if (!preset.isFactory)
                ids.add(preset.id);

        return result(true, ids.joinIntoString("\t"), {});
    }

    return "error\tunknown command: " + fields.joinIntoString(" ");
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray commands;

    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8(argv[i]);

        if (argument == "--without-exclusive-move")
            simulateFileSystemWithoutExclusiveMove(true);
        else if (argument.startsWithChar('@'))
            commands.addLines(juce::File(argument.substring(1)).loadFileAsString());
        else
            commands.add(argument);
    }

    commands.removeEmptyStrings();
    PresetLibrary library;

    for (const auto& command : commands)
        std::cout << run(library, juce::StringArray::fromTokens(command, "\t", "")).toRawUTF8() << std::endl;

    while (library.hasUnwrittenSettings())
        library.saveSettings();

    return 0;
}
