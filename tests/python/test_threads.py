"""Sessions used from threads and processes: one session shared, each call
done whole; two sessions side by side; painting, saving and copying without
the GIL; fork while another thread paints; exit while a daemon thread paints."""

import copy
import hashlib
import pickle
import threading

import stereopair
from conftest import run_python

STATES = [1, 77, 4000000000, 123456, 5, 999]


def digest(array):
    return hashlib.sha256(array.tobytes()).hexdigest()


def reference_pairs():
    """The pair each writer's action leaves, by its random state; the start-up pair as None."""
    session = stereopair.Session()
    pairs = {None: (digest(session.left), digest(session.right))}
    for state in STATES:
        session.run([f"state={state}", "dot-size=1", "draw-julesz"])
        pairs[state] = (digest(session.left), digest(session.right))
    return pairs


def run_threads(*targets):
    failures = []

    def guarded(target):
        try:
            target()
        except BaseException as error:  # noqa: B036 - reported by the test below
            failures.append(error)

    threads = [threading.Thread(target=guarded, args=(t,)) for t in targets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise failures[0]


def test_one_session_from_several_threads_shows_only_whole_actions():
    pairs = reference_pairs()
    by_left = {left: state for state, (left, _) in pairs.items()}
    by_right = {right: state for state, (_, right) in pairs.items()}
    session = stereopair.Session()
    reading, done = threading.Event(), threading.Event()
    seen = set()

    def writer(order):
        reading.wait(timeout=60)
        for i in range(60):
            # One call, so no other thread's call comes between the state and the draw.
            session.run([f"state={order[i % len(order)]}", "dot-size=1", "draw-julesz"])

    def writers():
        run_threads(lambda: writer(STATES), lambda: writer(STATES[::-1]))
        done.set()

    def pair_reader():
        while True:
            finished = done.is_set()
            left, right = session.pair
            state = by_left[digest(left)]  # a KeyError is a torn image
            assert by_right[digest(right)] == state, "the two images of pair come from different actions"
            seen.add(state)
            reading.set()
            if finished:
                break

    def image_reader():
        while not done.is_set():
            assert digest(session.left) in by_left and digest(session.right) in by_right

    def copier():
        while not done.is_set():
            for other in (copy.copy(session), pickle.loads(pickle.dumps(session))):
                left, right = other.pair
                assert by_right[digest(right)] == by_left[digest(left)]

    def field_user():
        while not done.is_set():
            session.set_fields({"middle": "0", "disparity": "4"})
            assert session.fields["dot-size"] in ("1", "2") and session.random_state >= 0

    run_threads(writers, pair_reader, image_reader, copier, field_user)
    assert None in seen and len(seen) > 1  # read before, while and after the writers drew
    assert (digest(session.left), digest(session.right)) in pairs.values()


def sequence(session, first_state):
    """A run of actions and reads on one session, with the pairs it shows."""
    shown = []
    for i in range(25):
        session.run([f"state={first_state + i}", f"type={i % 3}", f"disparity={i - 12}", "draw-all"])
        session.select_occluder(i % 2)
        session.draw_occluder()
        shown.append((digest(session.left), digest(session.right), session.random_state))
    return shown


def test_two_sessions_in_two_threads_give_what_each_gives_alone():
    alone = [sequence(stereopair.Session(), start) for start in (10, 5000)]
    together = [None, None]
    sessions = [stereopair.Session(), stereopair.Session()]

    def one(i, start):
        together[i] = sequence(sessions[i], start)

    run_threads(lambda: one(0, 10), lambda: one(1, 5000))
    assert together == alone


def test_painting_saving_copying_and_making_let_other_threads_run(tmp_path):
    # With a switch interval this long, the interpreter never takes the GIL
    # from the worker: the main thread gets past start() only if the worker's
    # calls let the GIL go. Each action that held it would hang here.
    out = run_python(f"""
        import copy, pickle, sys, threading
        import stereopair
        sys.setswitchinterval(1e6)
        session = stereopair.Session()
        actions = {{
            "draw_julesz": session.draw_julesz,
            "draw_all through run": lambda: session.run(["draw-all"]),
            "select_type": lambda: session.select_type(session.stimulus_type ^ 1),
            "save_right": lambda: session.save_right({str(tmp_path / "R.bmp")!r}),
            "a new Session": stereopair.Session,
            "__init__ again": session.__init__,
            "copy.copy": lambda: copy.copy(session),
            "draw_rds": session.draw_rds,
            "a map remade for an unpickled session": lambda: pickle.loads(pickle.dumps(session)).luminance_left,
        }}
        for name, action in actions.items():
            print(name, flush=True)
            stop = threading.Event()
            def work():
                while not stop.is_set():
                    action()
            worker = threading.Thread(target=work)
            worker.start()
            stop.set()
            worker.join()
        print("all ran beside another thread")
    """)
    assert out.endswith("all ran beside another thread\n")


def test_two_threads_reading_left_first_before_numpy_is_imported_do_not_deadlock():
    program = """
        import sys, threading
        assert "numpy" not in sys.modules
        import stereopair
        session = stereopair.Session()
        start = threading.Barrier(2)
        def read():
            start.wait()
            session.left
        threads = [threading.Thread(target=read) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print("read")
    """
    for _ in range(5):
        assert run_python(program, timeout=60) == "read\n"


def test_a_child_forked_while_another_thread_paints_can_use_the_session():
    # Each child is given a few seconds; the first that hangs on a lock its
    # parent's painter held is killed, and the program fails.
    out = run_python("""
        import os, threading, time
        import stereopair
        session = stereopair.Session()
        stop = threading.Event()
        def paint():
            while not stop.is_set():
                session.draw_all()
        painter = threading.Thread(target=paint)
        painter.start()
        hung = 0
        for _ in range(40):
            pid = os.fork()
            if pid == 0:
                session.field("disparity")
                session.draw_all()
                os._exit(0 if len(session.pair) == 2 else 1)
            deadline = time.monotonic() + 5
            while (done := os.waitpid(pid, os.WNOHANG)) == (0, 0) and time.monotonic() < deadline:
                time.sleep(0.001)
            if done == (0, 0):
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                hung += 1
                break
            else:
                assert os.waitstatus_to_exitcode(done[1]) == 0
        stop.set()
        painter.join()
        print(hung, "hung")
    """, timeout=240)
    assert out == "0 hung\n"


def test_exit_while_daemon_threads_paint_is_clean():
    program = """
        import atexit
        def at_exit():  # registered first, so run after the module's own
            session.draw_all()
            print(session.field("disparity"), "at exit")
        atexit.register(at_exit)
        import threading, time
        import stereopair
        session = stereopair.Session()
        started = threading.Event()
        def paint():
            while True:
                session.draw_all()
                session.run(["draw-julesz"] * 20)
                started.set()
        def read():  # waits for the painter's session
            while True:
                session.field(1)
                session.pair
        threading.Thread(target=paint, daemon=True).start()
        threading.Thread(target=read, daemon=True).start()
        started.wait()
        time.sleep(0.01)
        print("exits")
    """
    for _ in range(8):
        assert run_python(program) == "exits\n4 at exit\n"
