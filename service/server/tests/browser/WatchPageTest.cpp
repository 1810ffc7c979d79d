// The watch page in a real headless Chromium against the real service over HTTPS: a game played
// through the API while the page is open, its result and analysis, stepping, the headers, and
// the page of an unknown game.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Board.h"
#include "Referee.h"
#include "ServiceFixture.h"
#include "WebDriver.h"

namespace karvel::service::server::testing {
namespace {

using std::chrono::milliseconds;

// How long one change made through the API may take to appear on an already open page.
constexpr milliseconds kShownWithin{2000};
// The longer limit for a whole page load, including fetching its script.
constexpr milliseconds kPageLimit{15000};

// What the page shows: the board as text, the squares marked as the last turn, the status.
constexpr const char* kShownBoard = R"(
    const cells = [...document.querySelectorAll('#board td[data-square]')];
    const board = cells.map(c => {
        const piece = c.querySelector('.piece');
        return piece ? (piece.textContent === 'X' ? '2' : '1') : '0';
    }).join('');
    const last = cells.filter(c => c.classList.contains('last')).map(c => c.dataset.square).sort();
    return {board, last, status: document.getElementById('status').textContent};)";

// True once the page shows `arguments[0]` with the marks `arguments[1]`.
constexpr const char* kShows = R"(
    const cells = [...document.querySelectorAll('#board td[data-square]')];
    const board = cells.map(c => {
        const piece = c.querySelector('.piece');
        return piece ? (piece.textContent === 'X' ? '2' : '1') : '0';
    }).join('');
    const last = cells.filter(c => c.classList.contains('last')).map(c => c.dataset.square).sort();
    return board === arguments[0] && JSON.stringify(last) === JSON.stringify(arguments[1]);)";

// Used with waitFor, which only stops on a boolean true, so the script returns a comparison.
constexpr const char* kStatusIs =
    "return document.getElementById('status').textContent === arguments[0];";

// One turn as the test played it: the board after it, the squares it marks (sorted), and the
// index of its last step in the game's history.
struct PlayedTurn {
    // The board in the same text form that kShownBoard and kShows build from the page: 2 for an X
    // piece, 1 for the other piece and 0 for an empty square. Board::toString must produce that
    // same form for expectShows to match.
    std::string board;
    // Kept sorted and free of duplicates, because kShows compares it to the page's sorted list
    // through JSON.stringify, where order counts.
    std::vector<std::string> marks;
    // Indexes analysis["steps"]. The chart value of the turn is read there, and one past it is
    // where the next turn starts.
    std::size_t lastStep = 0;
};

// One browser is shared by every test in the suite, while ServiceFixture gives each test its own
// service. SetUp and TearDown keep the browser's state from leaking between tests.
class WatchPageTest : public ServiceFixture {
protected:
    static void SetUpTestSuite() {
        // Started once for the whole suite, with the test CA trusted so that HTTPS to localhost is
        // accepted.
        browser_ = std::make_unique<WebDriver>(testCerts().caFile, 1280, 800);
    }
    // Destroying the driver ends the session and stops chromedriver.
    static void TearDownTestSuite() { browser_.reset(); }

    void SetUp() override {
        ServiceFixture::SetUp();
        // The result is discarded, so expectCleanConsole later sees only entries from this test's
        // own pages.
        browser_->consoleEntries();  // what earlier tests left
    }
    // The page stops polling before its service stops.
    void TearDown() override { browser_->navigate("about:blank"); }

    std::string url(const std::string& path) const {
        // The port is whatever the fixture's service is listening on.
        return "https://localhost:" + std::to_string(service_->port()) + path;
    }

    // Only used in failure messages, to show what the page displayed when a wait ran out.
    nlohmann::json shown() const { return browser_->execute(kShownBoard); }

    // A figure for the record, not a check: the machine's load decides it.
    static void reportFirstBoard(const std::string& how) {
        // The page must already have set the 'karvel-board-drawn' performance mark. Its startTime
        // is measured in milliseconds from the start of navigation.
        const double ms =
            browser_
                ->execute("return performance.getEntriesByName('karvel-board-drawn')[0].startTime;")
                .get<double>();
        // The cast truncates to whole milliseconds.
        std::cout << "first board drawn " << static_cast<long>(ms) << " ms after navigation ("
                  << how << ")\n";
    }

    void expectShows(const std::string& board, const std::vector<std::string>& marks,
                     milliseconds limit) const {
        // waitFor re-runs kShows with the expected board and marks as arguments until it returns
        // true or the limit passes.
        EXPECT_TRUE(browser_->waitFor(kShows, limit, {board, marks}))
            << "expected " << board << " marked " << nlohmann::json(marks).dump() << ", shown "
            << shown().dump();
    }

    // A Content Security Policy message counts as a failure at any level, not only at SEVERE.
    void expectCleanConsole() const {
        for (const ConsoleEntry& entry : browser_->consoleEntries()) {
            EXPECT_NE(entry.level, "SEVERE") << entry.message;
            EXPECT_EQ(entry.message.find("Content Security Policy"), std::string::npos)
                << entry.message;
        }
    }

    // Writes two PNGs per name, one at desktop size and one emulating a 390x844 phone. The desktop
    // viewport is restored afterwards, so later checks run at the same size as before.
    static void screenshots(const std::string& name) {
        browser_->setViewport(1280, 800, false);
        browser_->screenshot(std::filesystem::path(KARVEL_SCREENSHOT_DIR) /
                             (name + "-1280x800.png"));
        browser_->setViewport(390, 844, true);
        browser_->screenshot(std::filesystem::path(KARVEL_SCREENSHOT_DIR) /
                             (name + "-390x844.png"));
        browser_->setViewport(1280, 800, false);
    }

    // Plays the game to its end through the API, the first legal jump each time and every
    // other chain ended by a pass; after each step the page must show the board and the marks
    // of the turn so far within kShownWithin.
    void playToTheEnd(const Seat& x, const Seat& o, std::vector<PlayedTurn>& turns) {
        // A local referee mirrors the game, so the test knows the legal moves and the expected
        // board without asking the service.
        Referee referee;
        // Squares the current turn has touched: the start of its first jump, then the landing
        // square and the jumped square of each jump.
        std::vector<Position> squares;
        std::size_t steps = 0;
        // passNext flips at every step taken while a chain is open. For example, with a chain open
        // and passNext false, the step is a jump and passNext becomes true. At the next open-chain
        // step it passes and flips back. Chain continuations therefore alternate between jumping
        // on and passing.
        bool passNext = false;
        while (!referee.ended) {
            // The creator's seat x plays piece 2, and the joined seat o plays the other piece.
            const Seat& seat = referee.toMove == 2 ? x : o;
            const Piece team = referee.toMove;
            HttpReply reply;
            const bool passing = referee.chainFrom && passNext;
            if (referee.chainFrom) {
                passNext = !passNext;
            }
            if (passing) {
                reply = pass(seat);
                referee.pass();
            } else {
                // Always the first legal move, so the course of the game is decided by the
                // referee's ordering of moves alone.
                const Move jump = referee.legalMoves().front();
                reply = move(seat, jump);
                // Only the first jump of a turn adds its starting square; later jumps in the chain
                // start where the previous one landed.
                if (squares.empty()) {
                    squares.push_back(jump.from);
                }
                squares.push_back(jump.to);
                squares.push_back(Board::midPoint(jump.from, jump.to));
                referee.jump(jump);
            }
            // An ASSERT here returns only from this helper, which is why the test checks
            // HasFailure after calling it.
            ASSERT_EQ(reply.status, 200) << reply.body;
            ++steps;
            std::vector<std::string> marks;
            for (const Position& p : squares) {
                marks.push_back(squareName(p));
            }
            std::sort(marks.begin(), marks.end());
            // A chain can touch the same square twice, and the page marks it once, so duplicates
            // are dropped after sorting.
            marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
            // Checked after every step, passes included, not just at the end of a turn.
            expectShows(referee.board.toString(), marks, kShownWithin);
            // The turn is recorded when the side to move changes or the game ends. steps counts
            // from 1, so steps - 1 is the index of this step in the history.
            if (referee.toMove != team || referee.ended) {
                turns.push_back({referee.board.toString(), marks, steps - 1});
                squares.clear();
                // A single in-play screenshot, taken when the sixth turn is complete.
                if (turns.size() == 6) {
                    screenshots("watch-in-play");
                }
            }
        }
    }

    // Static, so the browser outlives each test's fixture object.
    static std::unique_ptr<WebDriver> browser_;
};

std::unique_ptr<WebDriver> WatchPageTest::browser_;

// The page is opened before the second player joins, so the whole game reaches it live. Once the
// game is over, the test checks the chart, the turns table, the result text, the island marks and
// stepping through the turns.
TEST_F(WatchPageTest, AGameBetweenTwoPeopleIsFollowedLiveThenAnalysedAndStepped) {
    const Seat x = create(2);
    browser_->navigate(url("/watch/" + x.gameId));
    EXPECT_TRUE(browser_->waitFor(kStatusIs, kPageLimit, {"Waiting for a player to join."}))
        << shown().dump();
    // This is the suite's first page load, so its files are not cached yet; the test on headers
    // reports the cached case.
    reportFirstBoard("files not yet cached");
    const Seat o = join(x.gameId);
    // The join must reach the open page within the same short limit as a move.
    EXPECT_TRUE(browser_->waitFor(kStatusIs, kShownWithin, {"(X) to move."})) << shown().dump();

    std::vector<PlayedTurn> turns;
    playToTheEnd(x, o, turns);
    // Stops the test if playToTheEnd failed, since its ASSERTs only leave that helper.
    ASSERT_FALSE(HasFailure());

    // Ended: the result and the analysis, whose chart has a point per turn at the reply's values.
    EXPECT_TRUE(browser_->waitFor(kStatusIs, kShownWithin, {"The game is over."}));
    EXPECT_TRUE(
        browser_->waitFor("return !document.getElementById('analysis').hidden && "
                          "!document.getElementById('result').hidden;",
                          kShownWithin));
    // The analysis comes straight from the API, so the chart can be checked against the service's
    // own values.
    const nlohmann::json analysis =
        service_->client().get("/api/game/" + x.gameId + "/analysis").json();
    std::vector<int> expected;
    for (const PlayedTurn& turn : turns) {
        // The chart point for a turn is the "after" value of that turn's last step.
        expected.push_back(analysis["steps"][turn.lastStep]["after"].get<int>());
    }
    const nlohmann::json points = browser_->execute(
        "return [...document.querySelectorAll('#chart .point')].map(p => "
        "Number(p.dataset.value));");
    EXPECT_EQ(points.get<std::vector<int>>(), expected);
    // One table row per recorded turn.
    EXPECT_EQ(browser_->execute("return document.querySelectorAll('#turns tbody tr').length;"),
              turns.size());
    const nlohmann::json result = browser_->execute(
        "return [...document.querySelectorAll('#result-lines li')].map(li => li.textContent);");
    ASSERT_FALSE(result.empty());
    EXPECT_NE(result[0].get<std::string>().find("has no jump left, so the game is over."),
              std::string::npos)
        << result.dump();

    // Each side's islands on the final board are marked in its colour.
    const Board final = Board::fromString(turns.back().board);
    // Each piece is paired with the CSS class the page uses for that side's islands.
    for (const auto& [team, mark] :
         {std::pair<Piece, std::string>{2, "island-x"}, {1, "island-o"}}) {
        std::vector<std::string> islands;
        // The islands are flattened into one sorted list of squares, matching the sorted list read
        // from the page.
        for (const std::vector<Position>& island : final.getIslands(team)) {
            for (const Position& p : island) {
                islands.push_back(squareName(p));
            }
        }
        std::sort(islands.begin(), islands.end());
        EXPECT_EQ(browser_
                      ->execute("return [...document.querySelectorAll('#board td.' + arguments[0])]"
                                ".map(c => c.dataset.square).sort();",
                                {mark})
                      .get<std::vector<std::string>>(),
                  islands)
            << mark;
    }

    // Stepping: the arrow keys and the buttons move the board through the turns.
    const std::size_t n = turns.size();
    // The stepping below goes back as far as turns[n - 3], so at least three turns are needed.
    ASSERT_GE(n, 3U);
    // After the game ends the page shows the last turn, so one step left shows the turn before it.
    browser_->pressKey(WebDriver::kArrowLeft);
    expectShows(turns[n - 2].board, turns[n - 2].marks, kShownWithin);
    browser_->pressKey(WebDriver::kArrowLeft);
    expectShows(turns[n - 3].board, turns[n - 3].marks, kShownWithin);
    browser_->pressKey(WebDriver::kArrowRight);
    expectShows(turns[n - 2].board, turns[n - 2].marks, kShownWithin);
    browser_->click("#first");
    // #first shows the starting board with no marks, before any turn.
    expectShows(Board::newGame().toString(), {}, kShownWithin);
    browser_->click("#next");
    expectShows(turns[0].board, turns[0].marks, kShownWithin);
    // Next followed by prev must land back on the first turn.
    browser_->click("#next");
    browser_->click("#prev");
    expectShows(turns[0].board, turns[0].marks, kShownWithin);
    browser_->click("#last");
    expectShows(turns[n - 1].board, turns[n - 1].marks, kShownWithin);

    // A costly turn selected, for the picture of the analysis.
    for (std::size_t i = 0; i < n; ++i) {
        // A turn starts one step after the previous turn's last step. For example, if turn 0 ends
        // at step 2 and turn 1 ends at step 5, then turn 1 spans steps 3 to 5.
        const std::size_t firstStep = i == 0 ? 0 : turns[i - 1].lastStep + 1;
        // Picks the first turn whose value after its last step differs from the value before its
        // first step, and clicks that row of the table.
        if (analysis["steps"][turns[i].lastStep]["after"] !=
            analysis["steps"][firstStep]["before"]) {
            browser_->execute("document.querySelectorAll('#turns tbody tr')[arguments[0]].click();",
                              {i});
            break;
        }
    }
    screenshots("watch-analysis");
    expectCleanConsole();
}

// With two people and the game still in play, the analysis stays hidden and each turn row has only
// three cells.
TEST_F(WatchPageTest, AGameBetweenTwoPeopleInPlayShowsNoValues) {
    const Seat x = create(2);
    const Seat o = join(x.gameId);
    Referee referee;
    const Move first = referee.legalMoves().front();
    ASSERT_EQ(move(x, first).status, 200);
    browser_->navigate(url("/watch/" + x.gameId));
    // The first move was made before the page opened, so it must show as the single row of the
    // table.
    EXPECT_TRUE(browser_->waitFor(
        "return document.querySelectorAll('#turns tbody tr').length === 1;", kPageLimit));
    EXPECT_EQ(browser_->execute("return document.getElementById('analysis').hidden;"), true);
    EXPECT_EQ(browser_->execute("return document.querySelector('#turns tbody tr').cells.length;"),
              3);
    expectCleanConsole();
}

// Against the AI, the analysis is shown while the game is still going, with one chart point per
// turn row.
TEST_F(WatchPageTest, AGameAgainstTheAiIsAnalysedWhileInPlay) {
    const Seat x = create(2);
    // The AI joins through a GET on the game's ai/join route.
    ASSERT_EQ(service_->client().get("/api/game/" + x.gameId + "/ai/join").status, 200);
    Referee referee;
    ASSERT_EQ(move(x, referee.legalMoves().front()).status, 200);
    ASSERT_EQ(aiMove(x, 0).status, 200);
    browser_->navigate(url("/watch/" + x.gameId));
    EXPECT_TRUE(
        browser_->waitFor("return !document.getElementById('analysis').hidden && "
                          "document.querySelectorAll('#chart .point').length === "
                          "document.querySelectorAll('#turns tbody tr').length;",
                          kPageLimit));
    expectCleanConsole();
}

// Fetches from inside the page, so the responses come from the same origin and carry the headers
// the browser sees.
TEST_F(WatchPageTest, ThePageAndItsFilesCarryStrictHeadersAndComeFromThisServiceAlone) {
    const Seat x = create(2);
    browser_->navigate(url("/watch/" + x.gameId));
    ASSERT_TRUE(browser_->waitFor(kStatusIs, kPageLimit, {"Waiting for a player to join."}));
    reportFirstBoard("files cached");
    // The result array holds five entries: [0] the page, [1] its script, [2] the turns API, [3]
    // the script's URL, and [4] the names of all resources loaded.
    const nlohmann::json headers = browser_->execute(R"(
        const of = r => ({status: r.status, csp: r.headers.get('content-security-policy'),
                          sniff: r.headers.get('x-content-type-options'),
                          referrer: r.headers.get('referrer-policy'),
                          cache: r.headers.get('cache-control'), type: r.headers.get('content-type')});
        const script = document.querySelector('script').src;
        return Promise.all([fetch(location.href).then(of), fetch(script).then(of),
                            fetch('/api/game/' + document.body.dataset.game + '/turns').then(of),
                            Promise.resolve(script),
                            Promise.resolve(performance.getEntriesByType('resource').map(e => e.name))]);)");
    const nlohmann::json& page = headers[0];
    EXPECT_EQ(page["status"], 200);
    const std::string csp = page["csp"];
    // Each of these directives must appear in the policy, and no source may contain "unsafe".
    for (const char* directive :
         {"default-src 'none'", "script-src 'self'", "connect-src 'self'"}) {
        EXPECT_NE(csp.find(directive), std::string::npos) << csp;
    }
    EXPECT_EQ(csp.find("unsafe"), std::string::npos) << csp;
    EXPECT_EQ(page["sniff"], "nosniff");
    EXPECT_EQ(page["referrer"], "no-referrer");
    // The page itself may be cached for a minute.
    EXPECT_EQ(page["cache"], "max-age=60");
    const nlohmann::json& script = headers[1];
    // The script may be cached for a year as immutable, and its URL path carries a segment of 16
    // hexadecimal digits, checked below.
    EXPECT_EQ(script["cache"], "public, max-age=31536000, immutable");
    EXPECT_EQ(script["sniff"], "nosniff");
    EXPECT_EQ(script["type"], "text/javascript; charset=utf-8");
    EXPECT_TRUE(std::regex_search(headers[3].get<std::string>(),
                                  std::regex("/assets/[0-9a-f]{16}/watch\\.js$")))
        << headers[3];
    // The turns reply may be cached for one second only.
    EXPECT_EQ(headers[2]["cache"], "public, max-age=1");
    for (const nlohmann::json& loaded : headers[4]) {
        // rfind with position 0 tests for a prefix, so every loaded resource must come from this
        // service's own origin.
        EXPECT_EQ(loaded.get<std::string>().rfind(url("/"), 0), 0U) << loaded;
    }
    expectCleanConsole();
}

// Each form of the join code must lead to the same watch page as the game's id.
TEST_F(WatchPageTest, AJoinCodeLinksToItsGameInAnyCaseWithOrWithoutItsDash) {
    const nlohmann::json created =
        service_->client().post("/api/create", nlohmann::json{{"startingAs", 2}}.dump()).json();
    std::string code = created.at("code");
    // The lowercased copy is the second link tried below.
    std::transform(code.begin(), code.end(), code.begin(), ::tolower);
    // The first link is the code exactly as created. The second is the lowercased code with its
    // fifth character erased in place.
    for (const std::string& link : {created.at("code").get<std::string>(), code.erase(4, 1)}) {
        browser_->navigate(url("/watch/" + link));
        // The page exposes the game id it resolved in data-game on the body.
        EXPECT_EQ(browser_->execute("return document.body.dataset.game;"), created.at("id"));
        EXPECT_TRUE(browser_->waitFor(kStatusIs, kPageLimit, {"Waiting for a player to join."}));
    }
    expectCleanConsole();
}

// Three links that name no game: one shaped like an id, one of plain words, and one shaped like a
// code. Each must get a 404 page in the browser, and the id-shaped one also through the plain
// client.
TEST_F(WatchPageTest, AnUnknownGameShowsAPageSayingSoWithStatus404) {
    for (const std::string game :
         {"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b", "not-a-game", "K7QX-M2PD"}) {
        browser_->navigate(url("/watch/" + game));
        // The navigation timing entry exposes the HTTP status of the page load.
        EXPECT_EQ(browser_->execute(
                      "return performance.getEntriesByType('navigation')[0].responseStatus;"),
                  404);
        EXPECT_EQ(browser_->execute("return document.querySelector('h1').textContent;"),
                  "Game not found");
    }
    EXPECT_EQ(service_->client().get("/watch/1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b").status, 404);
    browser_->consoleEntries();  // the 404 itself is reported there, as it should be
}

}  // namespace
}  // namespace karvel::service::server::testing
