// Large flag objects made the same way every time, for the tests that hold the inspector's
// replies to their exact bytes and for the page's large reports.

// `count` entries: every kind of value, escapes in names and values, repeated names, and
// the test catalog's names with verified, conflicting and unlisted values.
export function flagObject(count) {
  const prefixes = ["FFlag", "DFInt", "FInt", "DFFlag", "FString", "FLog", "DFString"];
  const words = ["Render", "Network", "Debug", "Task", "Graphics", "Physics", "Audio", "Ui"];
  const values = [
    (i) => `${i}`,
    (i) => `"${i % 3 === 0 ? "True" : "False"}"`,
    (i) => `${i}.50`,
    () => "true",
    () => "false",
    (i) => `"text \\"${i}\\" <b> & \\u00e9\\u2028 \\\\ \\n"`,
    () => "-0",
    (i) => `${i}e-3`,
    () => "null",
    (i) => `[${i}, "x", null, {"b": 1, "a": [true]}]`,
    (i) => `{"z": ${i}, "y": "\\ud83d\\ude00", "z": {}}`,
    (i) => `"${"v".repeat(i % 40)}"`,
  ];
  const catalog = [
    ['"DFIntTestFrameCap"', "60"],
    ['"FFlagTestLowQuality"', "true"],
    ['"FFlagTestHighQuality"', '"true"'],
    ['"FIntTestAllowedOnly"', "1"],
    ['"FIntTestNoPermission"', "1"],
    ['"FIntTestDeprecated"', "1"],
    ['"FFlagTestMediumQuality"', "true"],
    ['"DFIntTestFrameCap"', "61"],
  ];
  const entries = [];
  for (let i = 0; i < count; i++) {
    let name;
    if (i % 997 === 500) name = entries[i - 400][0];
    else if (i % 1009 === 7) name = `"${prefixes[i % 7]}Caf\\u00e9\\"${i}"`;
    else name = `"${prefixes[i % 7]}${words[(i >> 3) % 8]}${i.toString(36)}"`;
    let value = values[i % values.length](i);
    if (i % 2503 === 11) [name, value] = catalog[((i / 2503) | 0) % catalog.length];
    entries.push([name, value]);
  }
  return "{\n" + entries.map(([n, v]) => `  ${n}: ${v}`).join(",\n") + "\n}\n";
}
