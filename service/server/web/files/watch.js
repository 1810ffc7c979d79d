// The watch page: follows one game by polling the service once a second while the page is seen,
// shows the board with the last turn marked, then the result and the exact analysis.
"use strict";

(() => {
  const gameId = document.body.dataset.game;
  const gameUrl = `/api/game/${gameId}`;
  const X = 2;
  const O = 1;
  const ROWS = "ABCD";
  const COLUMNS = 8;
  const OPENING = "00000000111111112222222200000000";
  const POLL_VISIBLE_MS = 1000;
  const POLL_HIDDEN_MS = 10000;
  const ENDED = 2;

  // ---- The rules, as far as a watcher needs them: replaying jumps and finding islands.

  const sideName = (team) => (team === X ? "X" : "O");
  const side = (team) => `(${sideName(team)})`;
  const otherTeam = (team) => (team === X ? O : X);
  const indexOf = (p) => p.y * COLUMNS + p.x;
  const onBoard = (x, y) => x >= 0 && x < COLUMNS && y >= 0 && y < ROWS.length;
  const pieceAt = (board, x, y) => (onBoard(x, y) ? Number(board[y * COLUMNS + x]) : 0);
  const squareName = (p) => `${p.x + 1}${ROWS[p.y]}`;
  const midPoint = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

  function canJumpFrom(board, p) {
    const team = pieceAt(board, p.x, p.y);
    for (const dy of [-2, 0, 2]) {
      for (const dx of [-2, 0, 2]) {
        const to = { x: p.x + dx, y: p.y + dy };
        if ((dx || dy) && onBoard(to.x, to.y) && pieceAt(board, to.x, to.y) === 0) {
          const mid = midPoint(p, to);
          if (pieceAt(board, mid.x, mid.y) === otherTeam(team)) {
            return true;
          }
        }
      }
    }
    return false;
  }

  function jump(board, from, to) {
    const squares = board.split("");
    squares[indexOf(to)] = squares[indexOf(from)];
    squares[indexOf(midPoint(from, to))] = "0";
    squares[indexOf(from)] = "0";
    return squares.join("");
  }

  // Groups of one team's pieces, touching diagonally too, that touch no opposing piece.
  function islandsOf(board, team) {
    const seen = new Set();
    const islands = [];
    for (let i = 0; i < board.length; i++) {
      if (Number(board[i]) !== team || seen.has(i)) {
        continue;
      }
      const group = [];
      let touchesOther = false;
      const queue = [i];
      seen.add(i);
      while (queue.length) {
        const at = queue.shift();
        const p = { x: at % COLUMNS, y: Math.floor(at / COLUMNS) };
        group.push(p);
        for (let dy = -1; dy <= 1; dy++) {
          for (let dx = -1; dx <= 1; dx++) {
            const piece = pieceAt(board, p.x + dx, p.y + dy);
            const next = (p.y + dy) * COLUMNS + p.x + dx;
            if ((!dx && !dy) || !onBoard(p.x + dx, p.y + dy)) {
              continue;
            }
            if (piece === team && !seen.has(next)) {
              seen.add(next);
              queue.push(next);
            } else if (piece === otherTeam(team)) {
              touchesOther = true;
            }
          }
        }
      }
      if (!touchesOther) {
        group.sort((a, b) => indexOf(a) - indexOf(b));
        islands.push(group);
      }
    }
    return islands;
  }

  const islandPoints = (size) => (size >= 1 && size <= 5 ? 2 * size - 1 : 0);
  const points = (count) => `${count} ${count === 1 ? "point" : "points"}`;

  // ---- Turns: the recorded steps grouped by team, replayed from the opening.

  function stepsText(steps) {
    let text = "";
    for (const step of steps) {
      if (step.pass) {
        text += text ? ", Pass" : "Pass";
      } else {
        text += `${text ? "" : squareName(step.from)} to ${squareName(step.to)}`;
      }
    }
    return text;
  }

  // Values are for X: X's final score minus O's with perfect play; a cost is from the mover's side.
  const forTeam = (team, value) => (team === X ? value : -value);

  function groupTurns(steps) {
    const turns = [];
    let board = OPENING;
    let open = false;
    for (const step of steps) {
      let turn = turns[turns.length - 1];
      if (!turn || !open || turn.team !== step.team) {
        turn = { team: step.team, steps: [], marks: { left: [], landed: [], taken: [] } };
        turns.push(turn);
      }
      turn.steps.push(step);
      open = !step.pass;
      if (!step.pass) {
        board = jump(board, step.from, step.to);
        if (!turn.marks.left.length) {
          turn.marks.left.push(step.from);
        }
        turn.marks.landed.push(step.to);
        turn.marks.taken.push(midPoint(step.from, step.to));
        open = canJumpFrom(board, step.to);
      }
      turn.board = board;
    }
    return turns;
  }

  function addValues(turns) {
    for (const turn of turns) {
      const first = turn.steps[0];
      const last = turn.steps[turn.steps.length - 1];
      turn.before = first.before;
      turn.after = last.after;
      turn.cost = forTeam(turn.team, turn.before) - forTeam(turn.team, turn.after);
      const costly = turn.steps.findIndex((s) => s.after !== s.before);
      if (costly >= 0 && turn.steps[costly].best.length) {
        turn.best = turn.steps[costly].best[0];
        turn.bestInstead = stepsText([...turn.steps.slice(0, costly), turn.best]);
      }
    }
  }

  function outcome(value) {
    if (value === 0) {
      return "a draw";
    }
    return `${value > 0 ? "X" : "O"} wins by ${Math.abs(value)}`;
  }

  // ---- What the page knows.

  const view = {
    game: null, // the last poll's reply
    steps: null, // the turns reply's steps; null when not known
    aiTeam: 0,
    analysis: null, // the analysis reply, once allowed
    turns: [],
    valued: false,
    selected: null, // a turn number, 0 for the opening; null follows the latest
    drawn: false,
  };

  const $ = (id) => document.getElementById(id);

  async function getJson(url, options) {
    const reply = await fetch(url, options);
    const body = await reply.json().catch(() => ({}));
    return { status: reply.status, body, retryAfter: Number(reply.headers.get("Retry-After")) };
  }

  // ---- Drawing.

  const cells = [];

  function buildBoard() {
    const table = $("board");
    const head = table.createTHead().insertRow();
    head.appendChild(document.createElement("td"));
    for (let x = 0; x < COLUMNS; x++) {
      const th = document.createElement("th");
      th.scope = "col";
      th.textContent = String(x + 1);
      head.appendChild(th);
    }
    const body = table.createTBody();
    for (let y = 0; y < ROWS.length; y++) {
      const row = body.insertRow();
      const th = document.createElement("th");
      th.scope = "row";
      th.textContent = ROWS[y];
      row.appendChild(th);
      for (let x = 0; x < COLUMNS; x++) {
        cells.push(row.insertCell());
      }
    }
  }

  // marks: {last: [squares], best: [squares], islands: {team: [squares]}}
  function drawBoard(board, marks) {
    const last = new Set(marks.last.map(indexOf));
    const best = new Set(marks.best.map(indexOf));
    const island = new Map();
    for (const team of [X, O]) {
      for (const p of marks.islands[team] || []) {
        island.set(indexOf(p), team);
      }
    }
    cells.forEach((cell, i) => {
      const piece = Number(board[i]);
      const name = squareName({ x: i % COLUMNS, y: Math.floor(i / COLUMNS) });
      const notes = [];
      cell.className = "";
      cell.replaceChildren();
      if (piece) {
        const span = document.createElement("span");
        span.className = `piece ${piece === X ? "x" : "o"}`;
        span.textContent = sideName(piece);
        span.setAttribute("aria-hidden", "true");
        cell.appendChild(span);
      }
      if (last.has(i)) {
        cell.classList.add("last");
        notes.push("last turn");
      }
      if (best.has(i)) {
        cell.classList.add("best");
        notes.push("best instead");
      }
      if (island.has(i)) {
        cell.classList.add(`island-${island.get(i) === X ? "x" : "o"}`);
        notes.push("island");
      }
      const label = `${name}: ${piece ? sideName(piece) : "empty"}`;
      cell.setAttribute("aria-label", notes.length ? `${label}, ${notes.join(", ")}` : label);
      cell.dataset.square = name;
    });
    if (!view.drawn) {
      view.drawn = true;
      performance.mark("karvel-board-drawn");
    }
  }

  const marksOf = (turn) => (turn ? [...turn.marks.left, ...turn.marks.landed, ...turn.marks.taken] : []);
  const bestSquares = (turn) => (turn && turn.best && !turn.best.pass ? [turn.best.from, turn.best.to] : []);

  function finalIslands(board) {
    return { [X]: islandsOf(board, X).flat(), [O]: islandsOf(board, O).flat() };
  }

  function drawPosition() {
    const game = view.game;
    const count = view.turns.length;
    const at = view.selected === null ? count : view.selected;
    const latest = at === count;
    const turn = at > 0 ? view.turns[at - 1] : null;
    // The latest position is the poll's board; its marks only when the turns lead there.
    const board = latest ? game.board : turn ? turn.board : OPENING;
    const consistent = !latest || !turn || turn.board === game.board;
    drawBoard(board, {
      last: consistent ? marksOf(turn) : [],
      best: view.valued && consistent ? bestSquares(turn) : [],
      islands: latest && game.state === ENDED ? finalIslands(board) : {},
    });
    $("key-best").hidden = !view.valued;
    $("board-caption").textContent = latest
      ? "The board now"
      : at === 0
        ? "The board at the opening"
        : `The board after turn ${at}, ${side(turn.team)} ${stepsText(turn.steps)}`;
    $("position").textContent = at === 0 ? "Opening" : `Turn ${at} of ${count}`;
    $("stepper").hidden = count === 0;
    for (const [i, row] of [...$("turns").tBodies[0].rows].entries()) {
      const selected = i + 1 === at;
      row.classList.toggle("selected", selected);
      row.setAttribute("aria-selected", String(selected));
      if (selected && view.selected !== null) {
        row.scrollIntoView({ block: "nearest" });
      }
    }
    drawCursor(at);
  }

  function statusText(game) {
    if (game.state === 0) {
      return "Waiting for a player to join.";
    }
    if (game.state === ENDED) {
      return "The game is over.";
    }
    return game.canPass
      ? `${side(game.currentPlayer)} to move: jump again or pass.`
      : `${side(game.currentPlayer)} to move.`;
  }

  function drawStatus() {
    const game = view.game;
    $("status").textContent = statusText(game);
    const notice = $("notice");
    notice.hidden = !game.absent;
    if (game.absent) {
      notice.textContent = `${side(game.absent.team)} has not been heard from for ${game.absent.seconds} seconds.`;
    }
  }

  function resultLines(game) {
    const lines = [];
    const scores = {};
    for (const team of [X, O]) {
      scores[team] = islandsOf(game.board, team).reduce((sum, island) => sum + islandPoints(island.length), 0);
    }
    let winner = null;
    const forfeit = game.left || game.abandoned;
    if (forfeit) {
      const noTurns = view.steps !== null && view.steps.length === 0;
      lines.push(
        game.abandoned
          ? `${side(game.abandoned)} abandoned the game.`
          : noTurns
            ? `${side(game.left)} left the game before it began.`
            : `${side(game.left)} left the game.`,
      );
      winner = game.abandoned || !noTurns ? otherTeam(forfeit) : null;
    } else {
      lines.push(`${side(game.currentPlayer)} has no jump left, so the game is over.`);
      winner = scores[X] === scores[O] ? null : scores[X] > scores[O] ? X : O;
    }
    lines.push(winner ? `${side(winner)} is the winner!` : forfeit ? "Nobody won." : "Tie game.");
    for (const team of [X, O]) {
      lines.push(`${side(team)}: ${points(scores[team])}`);
    }
    for (const team of [X, O]) {
      const islands = islandsOf(game.board, team).map(
        (island) => `${island.map(squareName).join(" ")} (${points(islandPoints(island.length))})`,
      );
      lines.push(`${side(team)} islands: ${islands.length ? islands.join(", ") : "none"}`);
    }
    return lines;
  }

  function fillList(list, lines) {
    list.replaceChildren(
      ...lines.map((line) => {
        const item = document.createElement("li");
        item.textContent = line;
        return item;
      }),
    );
  }

  function drawResult() {
    const ended = view.game.state === ENDED;
    $("result").hidden = !ended;
    if (ended) {
      fillList($("result-lines"), resultLines(view.game));
    }
  }

  function drawTurnList() {
    const table = $("turns");
    const body = table.tBodies[0];
    for (const th of table.querySelectorAll(".value")) {
      th.hidden = !view.valued;
    }
    body.replaceChildren(
      ...view.turns.map((turn, i) => {
        const row = document.createElement("tr");
        const cellsText = [String(i + 1), side(turn.team), stepsText(turn.steps)];
        if (view.valued) {
          cellsText.push(String(turn.cost), turn.bestInstead || "");
        }
        for (const text of cellsText) {
          row.insertCell().textContent = text;
        }
        if (view.valued) {
          row.cells[3].className = "cost";
          row.classList.toggle("costly", turn.cost > 0);
        }
        row.addEventListener("click", () => select(i + 1));
        return row;
      }),
    );
    table.hidden = view.turns.length === 0;
    $("no-turns").hidden = view.turns.length !== 0;
  }

  // ---- The chart: one point per turn, X ahead above the zero line, O ahead below.

  const SVG = "http://www.w3.org/2000/svg";
  const CHART = { width: 640, height: 220, left: 52, right: 12, top: 14, bottom: 26 };

  function svg(name, attributes, parent) {
    const element = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) {
      element.setAttribute(key, String(value));
    }
    parent.appendChild(element);
    return element;
  }

  let chartX = null;

  function drawChart() {
    const chart = $("chart");
    for (const child of [...chart.children]) {
      if (child.tagName !== "title") {
        child.remove();
      }
    }
    const values = [view.analysis.value, ...view.turns.map((t) => t.after)];
    const largest = Math.max(1, ...values.map(Math.abs));
    const stepSize = Math.ceil(largest / 4);
    const top = Math.ceil(largest / stepSize) * stepSize;
    const plotWidth = CHART.width - CHART.left - CHART.right;
    const plotHeight = CHART.height - CHART.top - CHART.bottom;
    const n = Math.max(1, view.turns.length);
    chartX = (turn) => CHART.left + (plotWidth * turn) / n;
    const y = (value) => CHART.top + (plotHeight * (top - value)) / (2 * top);
    for (let v = -top; v <= top; v += stepSize) {
      svg("line", { class: v === 0 ? "zero" : "grid", x1: CHART.left, x2: CHART.width - CHART.right, y1: y(v), y2: y(v) }, chart);
      const label = svg("text", { class: "scale", x: CHART.left - 6, y: y(v) + 4, "text-anchor": "end" }, chart);
      label.textContent = v === 0 ? "0" : `${v > 0 ? "X" : "O"} +${Math.abs(v)}`;
    }
    const every = Math.ceil(n / 10);
    for (let t = every; t <= view.turns.length; t += every) {
      const label = svg("text", { class: "scale", x: chartX(t), y: CHART.height - 8, "text-anchor": "middle" }, chart);
      label.textContent = String(t);
    }
    svg("polyline", { class: "value-line", points: values.map((v, t) => `${chartX(t)},${y(v)}`).join(" ") }, chart);
    svg("line", { class: "cursor", id: "chart-cursor", y1: CHART.top, y2: CHART.height - CHART.bottom, x1: 0, x2: 0 }, chart);
    view.turns.forEach((turn, i) => {
      const kind = turn.after > 0 ? "x" : turn.after < 0 ? "o" : "draw";
      if (turn.cost > 0) {
        svg("circle", { class: "costly", cx: chartX(i + 1), cy: y(turn.after), r: 9 }, chart);
      }
      const point = svg("circle", { class: `point ${kind}`, cx: chartX(i + 1), cy: y(turn.after), r: 5 }, chart);
      point.dataset.turn = String(i + 1);
      point.dataset.value = String(turn.after);
      const title = svg("title", {}, point);
      title.textContent = `Turn ${i + 1} ${side(turn.team)}: ${outcome(turn.after)}${turn.cost > 0 ? `, cost ${points(turn.cost)}` : ""}`;
      point.addEventListener("click", () => select(i + 1));
    });
  }

  function drawCursor(at) {
    const cursor = $("chart-cursor");
    if (cursor && chartX) {
      cursor.setAttribute("x1", String(chartX(at)));
      cursor.setAttribute("x2", String(chartX(at)));
    }
  }

  function summaryLines() {
    const lines = [`With perfect play from the opening: ${outcome(view.analysis.value)}`];
    for (const team of [X, O]) {
      const own = view.turns.map((turn, i) => ({ turn, number: i + 1 })).filter((t) => t.turn.team === team);
      const lost = own.reduce((sum, t) => sum + t.turn.cost, 0);
      let worst = null;
      for (const t of own) {
        if (t.turn.cost > 0 && (!worst || t.turn.cost > worst.turn.cost)) {
          worst = t;
        }
      }
      lines.push(
        `${side(team)} lost ${points(lost)}${worst ? `; biggest mistake: turn ${worst.number} (${points(worst.turn.cost)})` : ""}`,
      );
    }
    return lines;
  }

  function drawAll() {
    const steps = view.valued ? view.analysis.steps : view.steps || [];
    view.turns = groupTurns(steps);
    if (view.valued) {
      addValues(view.turns);
    }
    if (view.selected !== null && view.selected > view.turns.length) {
      view.selected = null;
    }
    drawStatus();
    drawResult();
    drawTurnList();
    $("analysis").hidden = !view.valued;
    if (view.valued) {
      fillList($("summary"), summaryLines());
      drawChart();
    }
    drawPosition();
  }

  function select(turn) {
    const count = view.turns.length;
    const at = Math.max(0, Math.min(count, turn));
    view.selected = at === count ? null : at;
    drawPosition();
  }

  const current = () => (view.selected === null ? view.turns.length : view.selected);

  // ---- Following the game.

  let timer = null;
  let lastKey = "";

  // The steps so far, without values; the analysis too once the service allows it (after the
  // end, or at any time against the AI).
  async function loadCourse(game) {
    const turns = await getJson(`${gameUrl}/turns`, { cache: "no-cache" });
    view.steps = turns.status === 200 ? turns.body.steps : null;
    view.aiTeam = turns.status === 200 ? turns.body.aiTeam : 0;
    const analysable = view.steps !== null && (game.state === ENDED || (view.aiTeam && view.steps.length));
    if (analysable) {
      const analysis = await getJson(`${gameUrl}/analysis`);
      if (analysis.status === 200) {
        view.analysis = analysis.body;
      }
    }
    view.valued = Boolean(view.analysis) && view.steps !== null && view.analysis.steps.length === view.steps.length;
  }

  function schedule(ms) {
    timer = setTimeout(poll, ms ?? (document.hidden ? POLL_HIDDEN_MS : POLL_VISIBLE_MS));
  }

  async function poll() {
    timer = null;
    let reply;
    try {
      reply = await getJson(gameUrl, { cache: "no-store" });
    } catch {
      $("status").textContent = "The service cannot be reached; trying again.";
      schedule();
      return;
    }
    if (reply.status === 404) {
      $("status").textContent = "This game no longer exists.";
      return;
    }
    if (reply.status !== 200) {
      schedule(reply.retryAfter > 0 ? reply.retryAfter * 1000 : undefined);
      return;
    }
    const game = reply.body;
    const key = [game.state, game.currentPlayer, game.board, game.canPass, game.left, game.abandoned].join();
    view.game = game;
    if (key !== lastKey) {
      lastKey = key;
      if (!view.drawn) {
        drawBoard(game.board, { last: [], best: [], islands: {} }); // the marks follow with the turns
      }
      try {
        await loadCourse(game);
      } catch {
        view.steps = null; // the board is still shown; its marks come with the next change
      }
      drawAll();
    } else {
      drawStatus();
    }
    if (game.state !== ENDED) {
      schedule();
    }
  }

  document.addEventListener("visibilitychange", () => {
    if (!document.hidden && timer !== null) {
      clearTimeout(timer);
      poll();
    }
  });

  document.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey || view.turns.length === 0) {
      return;
    }
    const moves = { ArrowLeft: current() - 1, ArrowRight: current() + 1, Home: 0, End: view.turns.length };
    if (event.key in moves) {
      event.preventDefault();
      select(moves[event.key]);
    }
  });

  $("first").addEventListener("click", () => select(0));
  $("prev").addEventListener("click", () => select(current() - 1));
  $("next").addEventListener("click", () => select(current() + 1));
  $("last").addEventListener("click", () => select(view.turns.length));

  buildBoard();
  poll();
})();
