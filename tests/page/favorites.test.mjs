// The favorite dialog: place IDs and game links, native refusals, editing and removal.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  missing,
  launchBrowser,
  openPage,
  ready,
  eventually,
  press,
  submitDialog,
  defaultState,
  errorLine,
} from "./support.mjs";

const skip = await missing();

const seeded = () => ({
  ...defaultState(),
  Profiles: [
    { Name: "Personal", Preset: "Default", Custom: {} },
    { Name: "Work", Preset: "Balanced", Custom: {} },
  ],
  Games: [{ Name: "Obby", ID: "1818", Profile: "Personal" }],
});

const accepted = [
  ["  4924922222  ", "4924922222"],
  ["9999999999999999999", "9999999999999999999"],
  ["https://www.roblox.com/games/920587237/Adopt-Me", "920587237"],
  ["HTTPS://WWW.ROBLOX.COM/GAMES/606849621", "606849621"],
  ["https://roblox.com/games/142823291", "142823291"],
  ["https://www.roblox.com/de/games/286090429", "286090429"],
  ["https://www.roblox.com/pt-br/games/537413528/Build?privateServerLinkCode=7", "537413528"],
  ["https://www.roblox.com/games/2753915549?ref=home", "2753915549"],
  ["https://www.roblox.com/games/4623386862#about", "4623386862"],
];

const refused = [
  "99999999999999999999",
  "0123",
  "abc",
  "18 18",
  "http://www.roblox.com/games/1818",
  "https://web.roblox.com/games/1818",
  "https://www.roblox.com.example.net/games/1818",
  "https://www.roblox.com/games/01818",
  "https://www.roblox.com/games/1818abc",
  "https://www.roblox.com/english/games/1818",
  "roblox://placeId=1818",
  "https://www.roblox.com/games/",
];

describe("favorites", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  async function home(t) {
    const opened = await openPage(browser, t, { seed: (h) => h.call({ Action: "save", State: seeded() }) });
    await ready(opened.page);
    return opened;
  }

  test("place IDs and official game links are stored as their place ID", async (t) => {
    const { page, harness } = await home(t);
    for (const [input, id] of accepted) {
      await press(page.locator("#content"), "Add game");
      const modal = page.locator("#modal");
      assert.equal(await modal.locator("h2").textContent(), "Add game");
      assert.equal(await modal.locator("#associated").inputValue(), "Personal");
      await submitDialog(page, { name: `Game ${id}`, place: input, associated: "Work" }, "Save game");
      await eventually(async () => assert.equal(await modal.evaluate((d) => d.open), false), 5000);
      const last = (await harness.call({ Action: "load" })).Games.at(-1);
      assert.deepEqual(last, { Name: `Game ${id}`, ID: id, Profile: "Work" }, input);
    }
    const tiles = await page.locator("#content .box h3").allTextContents();
    assert.deepEqual(tiles, ["Obby", ...accepted.map(([, id]) => `Game ${id}`)]);
  });

  test("anything else is refused by the page before anything is sent", async (t) => {
    const { page, harness } = await home(t);
    await press(page.locator("#content"), "Add game");
    for (const input of refused) {
      await errorLine(page).evaluate((e) => {
        e.textContent = "";
      });
      await submitDialog(page, { name: "Other", place: input }, "Save game");
      await eventually(async () =>
        assert.equal(
          await errorLine(page).textContent(),
          "Error: Use a numeric Place ID or an official Roblox game link.",
          input,
        ),
      );
    }
    assert.deepEqual(await harness.call({ Action: "load" }), seeded());
  });

  test("a place ID that another favorite has is refused by the native side", async (t) => {
    const { page, harness } = await home(t);
    await press(page.locator("#content"), "Add game");
    await submitDialog(page, { name: "Copy", place: "https://www.roblox.com/games/1818/Crossroads" }, "Save game");
    await eventually(async () =>
      assert.equal(await errorLine(page).textContent(), "Check the game name, profile and unique numeric Place ID."),
    );
    assert.deepEqual(await harness.call({ Action: "load" }), seeded());
  });

  test('editing replaces the favorite and "Remove favorite" takes it out', async (t) => {
    const { page, harness } = await home(t);
    await press(page.locator("#content .box"), "Edit");
    const modal = page.locator("#modal");
    assert.equal(await modal.locator("h2").textContent(), "Edit favorite");
    assert.deepEqual(await modal.locator("#name, #place, #associated").evaluateAll((f) => f.map((e) => e.value)), [
      "Obby",
      "1818",
      "Personal",
    ]);
    await submitDialog(page, { name: "Obby 2", place: "1819", associated: "Work" }, "Save game");
    await eventually(async () =>
      assert.deepEqual((await harness.call({ Action: "load" })).Games, [
        { Name: "Obby 2", ID: "1819", Profile: "Work" },
      ]),
    );
    assert.equal(await page.locator("#content .box small").textContent(), "Work \u00b7 Balanced");

    await press(page.locator("#content .box"), "Edit");
    await press(modal, "Remove favorite");
    await eventually(async () => assert.equal(await modal.evaluate((d) => d.open), false));
    assert.deepEqual((await harness.call({ Action: "load" })).Games, []);
    assert.equal(await page.locator("#content .empty h3").textContent(), "Your favorite games, one click away");
  });
});
