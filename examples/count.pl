% A counter loop: I starts at 0 and is incremented while it is below N.
% The assertion I =< N holds in every reachable state, so zelkon reports
% "Zelkon: program is correct".
%
%   i = 0; assume(n >= 0);
%   while (i < n) i = i + 1;
%   assert(i <= n);

loop(I, N) :- I = 0, N >= 0.
loop(I1, N) :- loop(I, N), I < N, I1 = I + 1.
false :- loop(I, N), I > N.
